"""What a UPS sends cannot command the user's terminal: on a terminal, every
byte of a reply outside printable ASCII shows as \\xHH, so none of them
reaches it as a byte it could act on, in UTF-8 or in an 8-bit codeset;
piped output and the activity log keep the reply as received. The Windows
build runs on the pseudo-terminal through Wine's console, a character
device to the program."""
import os
import select
import tty
import unittest

import lw
from ups_case import UpsCase

# A retitle, a clear screen, DEL, an 8-bit CSI and a tab before the status.
CONTROLS = "\x1b]0;pwned\x07\x1b[2J\x7f\x9b\t"
# A retitle, for a Windows console with virtual terminal processing.
RETITLE = "\x1b]0;pwned\x07"
# B2 and B0, which KOI8-R writes as 9D and 9C: an 8-bit retitle, OSC ... ST.
EIGHT_BIT_OSC = "\xb20;pwned\xb0"


def escaped(received, digits="%02x"):
    """The reply with each byte outside printable ASCII as \\xHH."""
    return "".join(c if " " <= c <= "~" and c != "\\" else "\\x" + digits % ord(c)
                   for c in received)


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


class TerminalTest(UpsCase):
    def run_on(self, console, locale):
        args = ("use_port=COM1", "beeper_off=true", "log_file_name=ups.log")
        env = {"LANG": locale, "LC_ALL": locale}
        if console == "pipe":
            return self.run_program(*args, env=env).stdout
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        tty.setraw(slave)  # the bytes as the program wrote them
        try:
            command = ([lw.EMULATOR] if lw.EMULATOR else []) + [self.exe, *args]
            proc = lw.subprocess.Popen(command, cwd=self.dir, stdin=slave, stdout=slave,
                                       stderr=lw.subprocess.DEVNULL,
                                       env=dict(os.environ, **env))
        finally:
            os.close(slave)
        output = read_all(master)
        proc.wait(timeout=60)
        return output

    def assert_inert(self, output, codeset):
        """No byte a terminal in `codeset` could act on, but CR and LF."""
        controls = [b for b in output if b < 32 and b not in b"\r\n" or b == 0x7F]
        if codeset == "utf-8":
            controls += [c for c in output.decode(codeset) if 0x80 <= ord(c) <= 0x9F]
        else:
            controls += [b for b in output if 0x80 <= b <= 0x9F]
        self.assertEqual(controls, [])

    def test_reply_bytes_on_a_terminal_and_elsewhere(self):
        if lw.WINDOWS:
            # Wine's console turns the code page back into the locale's
            # codeset for its terminal; the files are in 1251.
            cases = [("ru_RU.UTF-8", "utf-8", "terminal", RETITLE),
                     ("ru_RU.UTF-8", lw.ANSI, "pipe", RETITLE)]
        else:
            cases = [("ru_RU.UTF-8", "utf-8", "terminal", CONTROLS),
                     ("ru_RU.UTF-8", "utf-8", "pipe", CONTROLS),
                     ("ru_RU.UTF-8", "utf-8", "terminal", EIGHT_BIT_OSC),
                     ("ru_RU.KOI8-R", "koi8_r", "terminal", EIGHT_BIT_OSC)]
        for locale, codeset, console, received in cases:
            with self.subTest(locale=locale, console=console, received=received):
                self.fresh_rig()
                self.rig.add_ups(1, listed=False, options=["--stray", escaped(received)])
                self.rig.start()
                output = self.run_on(console, locale)
                shown = escaped(received, "%02X") if console == "terminal" else received
                self.assertIn('TS Получен ответ "%s(220.5 ' % shown,
                              lw.mask(output).decode(codeset))
                if console == "terminal" and lw.WINDOWS:
                    # Wine's console draws with escape sequences of its own,
                    # and passes an ESC on without the BEL that ends it.
                    self.assertNotIn(b"\x1b]0;pwned", output)
                elif console == "terminal":
                    self.assert_inert(output, codeset)
                log_codeset = lw.ANSI if lw.WINDOWS else codeset
                log = lw.mask(self.read("ups.log")).decode(log_codeset).lstrip("\ufeff")
                self.assertIn('TS Получен ответ "%s(220.5 ' % received, log)


if __name__ == "__main__":
    unittest.main()
