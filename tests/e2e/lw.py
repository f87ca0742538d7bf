"""Helpers for running the real linewatcher binary in end-to-end tests.

LW_BINARY names the binary; LW_EMULATOR, when set, the program that runs it
(the Wine wrapper for the Windows build). Each test copies the binary into
a scratch directory, since both files live beside the executable.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BINARY = os.environ.get("LW_BINARY", "")
EMULATOR = os.environ.get("LW_EMULATOR", "")
WINDOWS = BINARY.endswith(".exe")

# Windows under Wine with LANG=ru_RU.UTF-8 gets the code pages of a Russian
# Windows: files and redirected output in 1251. Linux in a UTF-8 locale
# writes UTF-8, and its files carry EF BB BF.
ANSI = "cp1251" if WINDOWS else "utf-8"
FILE_MARK = b"" if WINDOWS else b"\xef\xbb\xbf"
SEP = "\\" if WINDOWS else "/"

# A log line's stamp, "dd.mm.yy hh:nn:ss:zzz", each part a group.
STAMP_PATTERN = r"(\d\d)\.(\d\d)\.(\d\d) (\d\d):(\d\d):(\d\d):(\d\d\d)"
STAMP = re.compile(STAMP_PATTERN.encode())
# How many lines the activity log keeps.
LOG_LINES_KEPT = 2048
# A work run's last line.
END_LINE = "Завершение работы ..."


def require_sandbox():
    if os.environ.get("LINEWATCHER_SANDBOX") != "1":
        raise SystemExit("end-to-end tests run only inside tools/sandbox")
    if not BINARY:
        raise SystemExit("LW_BINARY is not set")


def mask(data: bytes) -> bytes:
    """Every timestamp replaced by TS, so output compares to the byte."""
    return STAMP.sub(b"TS", data)


def log_bytes(messages, mark=None) -> bytes:
    """An activity log file: each message stamped, CR LF after each."""
    body = "".join(("TS " + m if m is not None else "") + "\r\n" for m in messages)
    return (FILE_MARK if mark is None else mark) + body.encode(ANSI)


def report_bytes(lines) -> bytes:
    body = "TS\r\n" + "-" * 48 + "\r\n" + "".join(l + "\r\n" for l in lines)
    return FILE_MARK + body.encode(ANSI)


class Run:
    def __init__(self, proc):
        self.code = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr

    def lines(self):
        """The console lines as text, timestamps masked."""
        return mask(self.stdout).decode(ANSI).split("\r\n")

    def messages(self):
        """The messages a work run showed after the banner, stamps cut off."""
        return [line[3:] for line in self.lines()[3:-1]]


def shown_path(path):
    """A path of the scratch directory as the program names it: under Wine
    on drive Z:, with backslashes."""
    return "Z:" + path.replace("/", "\\") if WINDOWS else path


def never_saved_line(path):
    """The line that names a file of which no save succeeded in the run."""
    return 'Файл "%s" не удалось сохранить ни разу за этот запуск!' % shown_path(path)


def copy_program(directory):
    """A copy of the binary in `directory`, where its files will go."""
    exe = os.path.join(directory, os.path.basename(BINARY))
    shutil.copy2(BINARY, exe)
    return exe


def command_for(exe, *args):
    """The command line that runs the program: under the emulator for the
    Windows build."""
    return ([EMULATOR] if EMULATOR else []) + [exe, *args]


def environment(extra=None):
    """The program's environment: a Russian UTF-8 locale."""
    env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8")
    env.update(extra or {})
    return env


class ProgramTest(unittest.TestCase):
    """A scratch program directory holding a copy of the binary."""

    def setUp(self):
        require_sandbox()
        self.dir = tempfile.mkdtemp(prefix="lw-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.exe = copy_program(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def write(self, name, data: bytes):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def assert_run_ends(self, run, last_lines, log="ups.log"):
        """`last_lines`, then the end line, are the last lines that the
        work run `run` showed on the console and, unless `log` is None, the
        last lines of that activity log: nothing follows the end line."""
        expected = list(last_lines) + [END_LINE]
        self.assertEqual(run.lines()[-1], "")
        self.assertEqual(run.messages()[-len(expected):], expected)
        if log is not None:
            saved = mask(self.read(log)).decode(ANSI).split("\r\n")
            self.assertEqual(saved[-1], "")
            self.assertEqual([line[3:] for line in saved[-len(expected) - 1:-1]], expected)

    def run_program(self, *args, timeout=120, env=None, stdout=subprocess.PIPE,
                    preexec_fn=None):
        """Standard output is captured unless `stdout` names another place."""
        proc = subprocess.run(command_for(self.exe, *args), cwd=self.dir, stdout=stdout,
                              stderr=subprocess.PIPE, timeout=timeout, env=environment(env),
                              preexec_fn=preexec_fn)
        return Run(proc)
