"""What a UPS sends cannot command the user's terminal (Linux): on a
terminal, control characters in a console line show as \\xHH; piped
output and the activity log keep them as received."""
import os
import select
import tty
import unittest

import lw
from ups_case import UpsCase

# A retitle, a clear screen, DEL, an 8-bit CSI and a tab before the status.
STRAY = r"\x1b]0;pwned\x07\x1b[2J\x7f\x9b\t"
RECEIVED = "\x1b]0;pwned\x07\x1b[2J\x7f\x9b\t"
SHOWN = r"\x1B]0;pwned\x07\x1B[2J\x7F\x9B\x09"


def read_all(master):
    """Everything the program wrote to its terminal, until it closed it."""
    data = b""
    while select.select([master], [], [], 30)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: the program has ended
            break
        if not chunk:
            break
        data += chunk
    return data


@unittest.skipIf(lw.WINDOWS, "a POSIX terminal")
class TerminalTest(UpsCase):
    def run_on(self, console):
        args = ("use_port=COM1", "beeper_off=true", "log_file_name=ups.log")
        if console == "pipe":
            return self.run_program(*args).stdout
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        tty.setraw(slave)  # the bytes as the program wrote them
        try:
            proc = lw.subprocess.Popen([self.exe, *args], cwd=self.dir, stdout=slave,
                                       stderr=lw.subprocess.DEVNULL,
                                       env=dict(os.environ, LANG="ru_RU.UTF-8",
                                                LC_ALL="ru_RU.UTF-8"))
        finally:
            os.close(slave)
        output = read_all(master)
        proc.wait(timeout=60)
        return output

    def test_control_characters_from_the_line(self):
        for console, shown in [("terminal", SHOWN), ("pipe", RECEIVED)]:
            with self.subTest(console):
                self.fresh_rig()
                self.rig.add_ups(1, listed=False, options=["--stray", STRAY])
                output = lw.mask(self.run_on(console)).decode("utf-8")
                replies = [line for line in output.split("\r\n") if "Получен ответ" in line]
                self.assertTrue(replies)
                for line in replies:
                    self.assertTrue(line.startswith('TS Получен ответ "%s(220.5 ' % shown), line)
                if console == "terminal":
                    controls = [c for c in output if ord(c) < 32 and c not in "\r\n" or
                                0x7F <= ord(c) <= 0x9F]
                    self.assertEqual(controls, [])
                log = lw.mask(self.read("ups.log")).decode("utf-8")
                self.assertIn('TS Получен ответ "%s(220.5 ' % RECEIVED, log)


if __name__ == "__main__":
    unittest.main()
