#!/usr/bin/env python3
"""The source folders form a stack: each may include only the folders below
it, so that the protocol never depends on what shows its results and the
platform layer depends on nothing. Reads every quoted include under src/
and fails on any that reaches up, sideways or into a folder not listed."""

import pathlib
import re
import sys

# What each folder may include besides itself.
ALLOWED = {
    "platform": set(),
    "log": {"platform"},
    # The command exchange writes its faults to the log.
    "serial": {"platform", "log"},
    "ups": {"platform", "log", "serial"},
    "outputs": {"platform", "log", "serial", "ups"},
    "app": {"platform", "log", "serial", "ups", "outputs"},
    # The installer's helpers use the platform layer alone.
    "install": {"platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"', re.MULTILINE)


def violations(src):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc") or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in ALLOWED:
            found.append(f"{path.relative_to(src.parent)}: folder {folder} has no place in the stack")
            continue
        for used in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if used != folder and used not in ALLOWED[folder]:
                found.append(f"{path.relative_to(src.parent)}: {folder} includes {used}/")
    return found


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    found = violations(src)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
