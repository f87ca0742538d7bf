#!/usr/bin/env python3
"""Tests of upssim, driven through the pty it prints, as a real client would.

Run inside tools/sandbox with UPSSIM set to the built simulator (or its path
as the first argument).
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

if os.environ.get("LINEWATCHER_SANDBOX") != "1":
    sys.exit("upssim_test: refusing to run outside tools/sandbox "
             "(LINEWATCHER_SANDBOX=1 is not set)")

UPSSIM = os.environ.get("UPSSIM") or (sys.argv.pop(1) if len(sys.argv) > 1 else "")
if not os.access(UPSSIM, os.X_OK):
    sys.exit("upssim_test: set UPSSIM to the upssim executable")

STATUS = b"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r"


def status_with_bits(bits):
    return STATUS[:-9] + bits.encode() + b"\r"


class SimTestCase(unittest.TestCase):
    """Starts simulators and talks to them; stops them all in tearDown."""

    def setUp(self):
        self.procs = []
        self.fds = []
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def tearDown(self):
        for fd in self.fds:
            os.close(fd)
        for proc in self.procs:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            proc.stdout.close()
            proc.stderr.close()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def start(self, *args, paced=False):
        """Starts upssim and opens its pty; replies come at once unless paced."""
        argv = [UPSSIM] + ([] if paced else ["--byte-us", "0"]) + list(args)
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs.append(proc)
        lines = [self.read_stdout_line(proc), self.read_stdout_line(proc)]
        self.assertEqual(lines[1], "ready", lines)
        slave = lines[0]
        # Only ever a pseudo-terminal: never let a test near a real port.
        self.assertTrue(slave.startswith("/dev/pts/"), slave)
        fd = os.open(slave, os.O_RDWR | os.O_NOCTTY)
        self.fds.append(fd)
        tty.setraw(fd)
        self.proc, self.fd, self.slave = proc, fd, slave
        return proc

    def read_stdout_line(self, proc, timeout=5):
        line = b""
        deadline = time.monotonic() + timeout
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([proc.stdout], [], [], max(left, 0))
            self.assertTrue(ready, "upssim printed no full line within %ss" % timeout)
            byte = os.read(proc.stdout.fileno(), 1)
            if not byte:
                self.fail("upssim exited: %r" % proc.stderr.read())
            line += byte
        return line.decode().rstrip("\n")

    def send(self, data):
        os.write(self.fd, data)

    def read(self, count, timeout=3.0):
        """Up to `count` bytes, or fewer if `timeout` runs out."""
        data = b""
        deadline = time.monotonic() + timeout
        while len(data) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                break
            data += os.read(self.fd, count - len(data))
        return data

    def read_until_quiet(self, quiet=0.3, limit=3.0):
        """Everything that arrives until the line stays quiet for `quiet` s."""
        data = b""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if not select.select([self.fd], [], [], quiet)[0]:
                break
            data += os.read(self.fd, 4096)
        return data

    def ask(self, command, expected):
        self.send(command + b"\r")
        self.assertEqual(self.read(len(expected)), expected, command)

    def transcript_lines(self, path, count, timeout=3.0):
        """The transcript once it has `count` lines, as (ms, command, line
        settings) triples."""
        deadline = time.monotonic() + timeout
        while True:
            with open(path, encoding="ascii") as f:
                lines = f.read().splitlines()
            if len(lines) >= count or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        fields = [line.split("\t") for line in lines]
        return [(int(ms), command, settings) for ms, command, settings in fields]


class RepliesTest(SimTestCase):
    def test_status_reply_default_and_from_options(self):
        self.start()
        self.ask(b"Q1", STATUS)
        self.start("--ip", "230.1", "--ip-fault", "140.2", "--op", "229.9",
                   "--load", "087", "--freq", "60.1", "--batt", "26.4",
                   "--temp", "41.5", "--bits", "10100000")
        self.ask(b"Q1", b"(230.1 140.2 229.9 087 60.1 26.4 41.5 10100000\r")
        self.assertEqual(self.read_until_quiet(), b"")

    def test_commands_change_status_bits(self):
        # Each command answers nothing, so the status reply after it must
        # arrive at once, with the bits it left behind.
        steps = [
            (b"Q", "00001000"), (b"Q", "00001001"),
            (b"T", "00001101"), (b"CT", "00001001"),
            (b"TL", "00001101"), (b"CT", "00001001"),
            (b"T10", "00001101"),
            (b"S05", "00001111"), (b"C", "00001101"), (b"CT", "00001001"),
            (b"S.5R0010", "00001011"), (b"C", "00001001"),
        ]
        self.start()
        for command, bits in steps:
            with self.subTest(command=command):
                self.send(command + b"\r")
                self.ask(b"Q1", status_with_bits(bits))
        self.assertEqual(self.read_until_quiet(), b"")

    def test_identity_and_ratings(self):
        cases = [
            ((), b"I", b"#SIMULATED UPS   LW-1000    1.0       \r"),
            (("--maker", "A MAKER NAME LONGER THAN 15", "--model", "M2",
              "--version", "V12345678901"),
             b"I", b"#A MAKER NAME LO M2         V123456789\r"),
            ((), b"F", b"#220.0 004 12.00 50.0\r"),
            (("--rated-voltage", "120.0", "--rated-current", "010",
              "--rated-battery", "24.00", "--rated-freq", "60.0"),
             b"F", b"#120.0 010 24.00 60.0\r"),
        ]
        for args, command, expected in cases:
            with self.subTest(args=args, command=command):
                self.start(*args)
                self.send(command + b"\r")
                self.assertEqual(self.read_until_quiet(), expected)

    def test_unknown_commands_are_echoed(self):
        self.start()
        for command in [b"XYZ", b"Q2", b"TX", b"T1X", b"S", b"S5R", b"S1.2.3", b"CTX", b"q1"]:
            with self.subTest(command=command):
                self.ask(command, command + b"\r")
        # None of them touched the state.
        self.ask(b"Q1", STATUS)

    def test_command_split_over_writes_and_lf_ignored(self):
        self.start()
        self.send(b"\nQ")
        time.sleep(0.1)
        self.send(b"1\r\n")
        self.assertEqual(self.read_until_quiet(), STATUS)


class FaultsTest(SimTestCase):
    def test_status_reply_faults(self):
        # Each fault shapes only the status reply; other replies stay intact.
        cases = [
            (("--silent",), b"", b""),
            (("--stray", "#x\\x01"), b"#x\x01" + STATUS, None),
            (("--cut", "10"), STATUS[:10], None),
            (("--no-cr",), STATUS[:-1], None),
            (("--wrong-layout",), STATUS[:6] + b"," + STATUS[7:], None),
            (("--stray", "zz", "--cut", "3", "--no-cr"), b"zz(22", None),
            (("--cut", "100", "--no-cr"), STATUS[:-1], None),
        ]
        for args, expected, echo in cases:
            with self.subTest(args=args):
                self.start(*args)
                self.send(b"Q1\r")
                self.assertEqual(self.read_until_quiet(), expected)
                self.send(b"XYZ\r")
                self.assertEqual(self.read_until_quiet(),
                                 b"XYZ\r" if echo is None else echo)

    def test_silent_still_records_and_changes_state(self):
        transcript = self.path("t.txt")
        self.start("--silent", "--transcript", transcript)
        self.send(b"Q\rQ1\rI\r")
        commands = [c for _, c, _ in self.transcript_lines(transcript, 3)]
        self.assertEqual(commands, ["Q", "Q1", "I"])
        self.assertEqual(self.read_until_quiet(), b"")

    def test_late_reply(self):
        self.start("--late", "600")
        sent = time.monotonic()
        self.send(b"Q1\r")
        self.assertEqual(self.read(1, timeout=0.3), b"", "reply came before --late")
        first = self.read(1, timeout=3)
        self.assertEqual(first, b"(")
        self.assertGreater(time.monotonic() - sent, 0.45)
        self.assertEqual(first + self.read_until_quiet(), STATUS)

    def test_gap_inside_reply(self):
        self.start("--gap", "500", "--gap-at", "20")
        self.send(b"Q1\r")
        head = self.read(20)
        self.assertEqual(head, STATUS[:20])
        held = time.monotonic()
        self.assertEqual(self.read(1, timeout=0.25), b"", "no pause after byte 20")
        rest = self.read(27, timeout=3)
        self.assertGreater(time.monotonic() - held, 0.35)
        self.assertEqual(head + rest, STATUS)

    def test_endless_repeats_status_reply(self):
        self.start("--endless")
        self.send(b"Q1\r")
        data = self.read(10 * len(STATUS), timeout=3)
        self.assertEqual(data, STATUS * 10)
        # Paced too: the default rate still keeps sending.
        self.start("--endless", paced=True)
        self.send(b"Q1\r")
        self.assertEqual(self.read(4 * len(STATUS), timeout=5), STATUS * 4)

    def test_xoff_after_stops_the_other_sides_output(self):
        self.start("--xoff-after", "1")
        self.ask(b"Q1", STATUS)  # the XOFF itself never reaches the reader
        os.set_blocking(self.fd, False)
        with self.assertRaises(BlockingIOError):
            os.write(self.fd, b"Q1\r")
        self.assertEqual(self.read_until_quiet(), b"")

    def test_hangup_after_partial_reply(self):
        link = self.path("ups")
        cases = [(b"Q1", "10", STATUS[:10]), (b"XYZ", "0", b""), (b"Q", "5", b"")]
        for second, keep, expected in cases:
            with self.subTest(command=second, bytes=keep):
                proc = self.start("--hangup-after", "2", "--hangup-bytes", keep,
                                  "--link", link)
                self.ask(b"Q1", STATUS)
                self.send(second + b"\r")
                received, hung_up = b"", False
                deadline = time.monotonic() + 5
                while not hung_up and time.monotonic() < deadline:
                    poller = select.poll()
                    poller.register(self.fd, select.POLLIN)
                    events = poller.poll(500)
                    if not events:
                        continue
                    try:
                        data = os.read(self.fd, 100)
                    except OSError:  # EIO
                        data = b""
                    received += data
                    hung_up = not data
                self.assertTrue(hung_up, "the line was not hung up")
                self.assertEqual(received, expected)
                self.assertEqual(proc.wait(timeout=5), 0)
                self.assertFalse(os.path.lexists(link))


class PacingTest(SimTestCase):
    def test_byte_rate(self):
        # Paced, 47 bytes at 2400 baud take at least 46 byte times (192 ms)
        # from the command to the last byte, however late the reader looks.
        self.start(paced=True)
        sent = time.monotonic()
        self.send(b"Q1\r")
        self.assertEqual(self.read(len(STATUS)), STATUS)
        self.assertGreaterEqual(time.monotonic() - sent, 0.19)
        # Unpaced, the reply is written at once: by the time its first byte
        # can be read, all the others are waiting behind it.
        self.start()
        self.send(b"Q1\r")
        self.assertEqual(self.read(1), b"(")
        waiting = struct.unpack("i", fcntl.ioctl(self.fd, termios.FIONREAD, b"\0" * 4))[0]
        self.assertEqual(waiting, len(STATUS) - 1)
        self.assertEqual(self.read(len(STATUS) - 1), STATUS[1:])

    def test_turnaround(self):
        self.start("--turnaround-ms", "400")
        self.send(b"Q1\r")
        self.assertEqual(self.read(1, timeout=0.2), b"")
        self.assertEqual(self.read(len(STATUS), timeout=3), STATUS)


class TranscriptTest(SimTestCase):
    def test_lines_order_and_escapes(self):
        transcript = self.path("t.txt")
        self.start("--transcript", transcript)
        self.ask(b"Q1", STATUS)
        time.sleep(0.3)
        self.send(b"\nA\x01\xff\t\r\n")
        self.send(b"\r")
        self.send(b"T\r")
        lines = self.transcript_lines(transcript, 4)  # read while it runs
        self.assertEqual([c for _, c, _ in lines], ["Q1", "A\\x01\\xFF\\x09", "", "T"])
        times = [ms for ms, _, _ in lines]
        self.assertEqual(times, sorted(times))
        self.assertGreaterEqual(times[1] - times[0], 250)
        self.proc.terminate()
        self.assertEqual(self.proc.wait(timeout=5), 0)
        self.assertEqual(len(self.transcript_lines(transcript, 4)), 4)

    def test_line_settings_as_each_command_arrives(self):
        # A pty keeps the speed and the stop bits its other side sets (it
        # always reports 8 data bits and no parity).
        transcript = self.path("t.txt")
        self.start("--transcript", transcript)
        steps = [(b"Q1", termios.B2400, 0, "2400 8N1"),
                 (b"T", termios.B9600, termios.CSTOPB, "9600 8N2"),
                 (b"CT", termios.B1200, 0, "1200 8N1")]
        for count, (command, speed, stop, expected) in enumerate(steps, start=1):
            attrs = termios.tcgetattr(self.fd)
            attrs[2] = (attrs[2] & ~termios.CSTOPB) | stop
            attrs[4] = attrs[5] = speed
            termios.tcsetattr(self.fd, termios.TCSANOW, attrs)
            self.send(command + b"\r")
            # Read back before the next step changes the line again.
            lines = self.transcript_lines(transcript, count)
            self.assertEqual(lines[-1][1:], (command.decode(), expected))


class LifecycleTest(SimTestCase):
    def test_stop_signals_remove_link(self):
        link = self.path("ups")
        for sig in [signal.SIGTERM, signal.SIGINT]:
            with self.subTest(signal=sig):
                proc = self.start("--link", link)
                self.assertEqual(os.readlink(link), self.slave)
                self.ask(b"Q1", STATUS)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=5), 0)
                self.assertFalse(os.path.lexists(link))
        self.assertEqual(os.listdir(self.tmp.name), [])

    def test_link_replaces_only_a_symlink(self):
        link = self.path("ups")
        os.symlink("/nonexistent", link)
        self.start("--link", link)
        self.assertEqual(os.readlink(link), self.slave)

        plain = self.path("plain")
        with open(plain, "w") as f:
            f.write("keep")
        result = subprocess.run([UPSSIM, "--link", plain], capture_output=True, timeout=10)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"plain", result.stderr)
        with open(plain) as f:
            self.assertEqual(f.read(), "keep")

    def test_usage_errors(self):
        for args in [["--ip", "220"], ["--ip=220.55"], ["--load", "12"], ["--bits", "0000100"],
                     ["--byte-us", "fast"], ["--cut", "-1"], ["--cut"], ["--gap-at", "0"],
                     ["--hangup-after", "0"], ["--xoff-after", "0"], ["--stray", "\\q"],
                     ["--silent=1"],
                     ["--bogus"], ["Q1"]]:
            with self.subTest(args=args):
                result = subprocess.run([UPSSIM] + args, capture_output=True, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"upssim:", result.stderr)

    def test_help_lists_every_option(self):
        result = subprocess.run([UPSSIM, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(result.returncode, 0)
        for option in ["--ip", "--ip-fault", "--op", "--load", "--freq", "--batt", "--temp",
                       "--bits", "--maker", "--model", "--version", "--rated-voltage",
                       "--rated-current", "--rated-battery", "--rated-freq", "--byte-us",
                       "--turnaround-ms", "--silent", "--late", "--stray", "--cut",
                       "--no-cr", "--gap", "--gap-at", "--endless", "--hangup-after",
                       "--hangup-bytes", "--wrong-layout", "--xoff-after", "--transcript",
                       "--link"]:
            self.assertRegex(result.stdout, r"(?m)^\s+%s\b(?!-)" % option)


if __name__ == "__main__":
    unittest.main()
