"""The Linux build on a real serial driver, beside a real console.

Boots a small Linux guest under QEMU (TCG): Debian's kernel (fetched by
tools/fetch-guest-kernel) with a busybox initramfs that holds the static
Linux build and tests/guest/init. The guest's ttyS0 is its kernel console,
written to a file; its ttyS1 (COM2) is wired by a QEMU tty chardev to
upssim's pseudo-terminal, and QEMU hands the guest UART's line settings on
to that pty. Each scenario is one boot. Runs inside tools/sandbox; QEMU
gets no host serial device and no network, only the simulator's pty.
"""
import base64
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import lw
import rig
from ups_case import BEEPER_LINE, attempt, query

KERNEL = os.environ.get("LW_GUEST_KERNEL", "")
PROGRAM = os.environ.get("LW_GUEST_PROGRAM", "")
INIT = os.path.join(os.environ.get("LW_SOURCE_DIR", ""), "tests", "guest", "init")
BUSYBOX = "/bin/busybox"
BOOT_LIMIT = 180  # seconds; a boot takes 10 to 25 on an idle host, 65 on a busy one

LINE = "2400 8N1"
FOUND_ON_COM2 = ([attempt("COM2")] + query("COM2") +
                 [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
                 query("COM2", "00001000") + ["Завершение работы ..."])
SCENARIOS = [
    # lw_scenario, what upssim receives, how the run ends
    ("getty", [("Q1", LINE), ("Q", LINE), ("Q1", LINE)], FOUND_ON_COM2),
    # No getty: nothing but the kernel console has ttyS0, so only the
    # console rule can keep the program off it.
    ("quiet", [("Q1", LINE), ("Q", LINE), ("Q1", LINE)], FOUND_ON_COM2),
    # ttyS1 open in another process, without a lock.
    ("held", [], ["UPS не найден!", "Завершение работы ..."]),
]

SECTION = re.compile(rb"@@@ begin (\S+)\r*\n(.*?)@@@ end", re.S)
PORT_LIST = re.compile(r'^(Из реестра системы|Перебором) получены порты: "(.*)"$')


def cpio_newc(entries):
    """An uncompressed initramfs: (name, mode, data, (major, minor)) each."""
    out = bytearray()

    def put(ino, name, mode, data=b"", rdev=(0, 0)):
        name = name.encode() + b"\0"
        fields = [ino, mode, 0, 0, 1, 0, len(data), 0, 0, rdev[0], rdev[1], len(name), 0]
        out.extend(b"070701" + b"".join(b"%08X" % f for f in fields) + name)
        out.extend(b"\0" * (-len(out) % 4) + data)
        out.extend(b"\0" * (-len(out) % 4))

    for ino, entry in enumerate(entries, start=1):
        put(ino, *entry)
    put(0, "TRAILER!!!", 0)
    return bytes(out)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Boot:
    """What one boot left: the console output, the guest's files, upssim's
    transcript."""

    def __init__(self, console, received):
        self.console = console
        self.received = received
        self.files = {name.decode(): base64.b64decode(b"".join(body.split()))
                      for name, body in SECTION.findall(console)}

    def messages(self):
        """The program's log lines, timestamps and banner cut off."""
        lines = lw.mask(self.files["stdout"]).decode("utf-8").split("\r\n")
        return [line[3:] for line in lines[3:-1]]


class GuestTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rig.check_sandbox()
        for path, hint in [(KERNEL, "run tools/fetch-guest-kernel"),
                           (PROGRAM, "build the static preset"), (BUSYBOX, "install busybox-static")]:
            if not os.path.isfile(path):
                raise RuntimeError("%s is missing: %s" % (path, hint))
        cls.dir = tempfile.mkdtemp(prefix="lw-guest-")
        cls.initrd = os.path.join(cls.dir, "initrd.cpio")
        directory, program = stat.S_IFDIR | 0o755, stat.S_IFREG | 0o755
        with open(cls.initrd, "wb") as f:
            f.write(cpio_newc([
                ("bin", directory), ("dev", directory), ("proc", directory),
                ("sys", directory), ("lw", directory),
                # The kernel opens it for init before devtmpfs is mounted.
                ("dev/console", stat.S_IFCHR | 0o600, b"", (5, 1)),
                ("bin/busybox", program, read(BUSYBOX)),
                ("bin/sh", stat.S_IFLNK | 0o777, b"busybox"),
                ("init", program, read(INIT)),
                ("lw/linewatcher", program, read(PROGRAM)),
            ]))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def boot(self, scenario):
        work = tempfile.mkdtemp(prefix=scenario + "-", dir=self.dir)
        # QEMU does not pace what the guest receives, and on a busy host a
        # paced reply can stall past the exchange's 50 ms polls; replies go
        # out whole instead.
        ups = rig.Simulator(work, ["--byte-us", "0"])
        try:
            # Only ever the simulator's pseudo-terminal, never a real port.
            self.assertTrue(ups.pty.startswith("/dev/pts/"), ups.pty)
            console = os.path.join(work, "console.txt")
            qemu = subprocess.run(
                ["qemu-system-x86_64", "-accel", "tcg", "-m", "256", "-nodefaults",
                 "-nographic", "-no-reboot", "-monitor", "none",
                 "-kernel", KERNEL, "-initrd", self.initrd,
                 "-append", "console=ttyS0 quiet panic=-1 lw_scenario=" + scenario,
                 "-serial", "file:" + console,
                 "-chardev", "tty,id=ups,path=" + ups.pty, "-serial", "chardev:ups"],
                stdin=subprocess.DEVNULL, capture_output=True, timeout=BOOT_LIMIT,
                preexec_fn=rig.raise_priority)
        finally:
            ups.stop()
        boot = Boot(read(console) if os.path.exists(console) else b"", ups.received())
        self.assertIn(b"@@@ done", boot.console,
                      "the guest did not finish: qemu %s\n%s\n%s" % (
                          qemu.returncode, qemu.stderr.decode(errors="replace"),
                          boot.console[-3000:].decode(errors="replace")))
        return boot

    def test_console_left_alone_and_ups_found_through_8250(self):
        for scenario, received, ending in SCENARIOS:
            with self.subTest(scenario=scenario):
                boot = self.boot(scenario)
                messages = boot.messages()
                self.assertEqual(boot.files["exit-code"], b"0\n", boot.files.get("stderr"))
                if scenario == "getty":
                    self.assertIn(b"login:", boot.console, "the getty never ran")
                # COM2 through the guest's UART, at the speed the program set.
                self.assertEqual(messages[-len(ending):], ending, "\n".join(messages))
                self.assertEqual(boot.received, received)
                # The console: never tried, nothing written to it, nothing changed.
                for message in messages:
                    listed = PORT_LIST.match(message)
                    if listed:
                        self.assertNotIn("COM1", listed.group(2).split(","), message)
                self.assertNotIn(attempt("COM1"), messages)
                self.assertEqual(boot.console.count(b"Q1\r"), 0, "Q1 went out on the console")
                self.assertEqual(boot.files["stty-after"].decode(),
                                 boot.files["stty-before"].decode())


if __name__ == "__main__":
    unittest.main()
