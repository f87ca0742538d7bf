"""The status page end to end: runs against the simulator add one entry
each to the page's history, the page shows the state of the last run in
UTF-8 whatever the code page, a file at its name that is not ours is left
alone, and a page that cannot be read is not rewritten. tidy, when the
machine has it, finds no error in the page."""
import os
import re
import shutil
import subprocess
import unittest
import urllib.parse

import lw
from ups_case import UpsCase

HOLD_FILE = os.environ.get("LW_HOLD_FILE", "")
OTHER_USER = 65534  # nobody
PAGE = "html_file_name=ups.html"
BLOCK = re.compile(rb"<!--linewatcher-history 1\n(.*?)-->", re.S)
NOT_OURS = re.compile(r'^Файл ".*ups\.html" не является страницей linewatcher, '
                      r"оставлен без изменений!$")


def history(page):
    """The entries of the page's block: (time, port, reply) or (time,)."""
    block = BLOCK.search(page)
    assert block, page[:400]
    entries = []
    for line in block.group(1).decode("ascii").splitlines():
        fields = line.split(" ")
        entries.append((int(fields[0]),) + tuple(
            urllib.parse.unquote_to_bytes(f).decode("latin-1") for f in fields[1:]))
    return entries


def heading(page):
    return re.search(r"<h1>(.*?)</h1>", page.decode("utf-8")).group(1)


class StatusPageTest(UpsCase):
    def run_on(self, bits=None, unreadable=False):
        """A work run with the page on COM3, where a UPS with `bits`
        answers, or nothing when bits is None; with `unreadable`, the run
        cannot read the page. Answers the run's messages."""
        self.fresh_rig()
        ups = self.rig.add_ups(3, options=["--bits", bits]) if bits else None
        self.rig.start()  # under Wine a fresh server: any holder before it is gone
        if not unreadable:
            return self.work("use_port=COM3", "beeper_off=true", PAGE)
        if lw.WINDOWS:
            # Another program holds the page open without sharing.
            holder = subprocess.Popen([lw.EMULATOR, HOLD_FILE, self.path("ups.html")],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            try:
                return self.work("use_port=COM3", "beeper_off=true", PAGE)
            finally:
                holder.communicate(b"go\n", timeout=30)
        # The folder's owner runs it, and the page is root's alone: the
        # owner may replace it (the folder is theirs) but cannot read it.
        os.chown(self.dir, OTHER_USER, OTHER_USER)
        os.chmod(self.path("ups.html"), 0o600)
        if ups:
            os.chmod(ups.pty, 0o666)

        def as_other_user():
            os.setgroups([])
            os.setgid(OTHER_USER)
            os.setuid(OTHER_USER)
        try:
            return self.work("use_port=COM3", "beeper_off=true", PAGE, preexec_fn=as_other_user)
        finally:
            os.chown(self.dir, 0, 0)

    def test_three_runs_three_entries_and_the_state_of_the_last(self):
        self.run_on("00001000")
        page = self.read("ups.html")
        self.assertEqual(heading(page), "Питание от сети")
        self.assertIn(b'<meta charset="utf-8">', page)
        self.run_on("10001000")
        self.assertEqual(heading(self.read("ups.html")), "Работа от батареи")
        self.run_on(None)
        page = self.read("ups.html")

        entries = history(page)
        self.assertEqual([e[1:] for e in entries],
                         [("COM3", "(220.5 000.0 220.5 012 50.0 13.6 30.0 00001000\r"),
                          ("COM3", "(220.5 000.0 220.5 012 50.0 13.6 30.0 10001000\r"), ()])
        self.assertEqual(sorted(e[0] for e in entries), [e[0] for e in entries])
        text = page.decode("utf-8")
        self.assertEqual(heading(page), "UPS не отвечает")
        self.assertIn("Последний ответ UPS:", text)
        # The run on battery is shaded in each of the five charts.
        self.assertEqual(text.count("<svg"), 5)
        self.assertEqual(text.count('<rect class="battery"'), 5)
        self.assertEqual(re.findall(r'<tr class="(\w+)"><td>', text), ["silent", "battery", "mains"])
        self.assertFalse(os.path.exists(self.path("ups.html.tmp")))
        self.check_with_tidy()

    def test_a_file_that_is_not_ours_is_left_byte_for_byte(self):
        foreign = "<html><body>Моя страница</body></html>\r\n".encode("utf-8")
        self.write("ups.html", foreign)
        messages = self.run_on("00001001")
        self.assertEqual(self.read("ups.html"), foreign)
        self.assertEqual(len([m for m in messages if NOT_OURS.match(m)]), 1, messages)

    def test_a_page_that_cannot_be_read_is_left_as_it_was(self):
        self.run_on("00001001")
        page = self.read("ups.html")
        if not lw.WINDOWS and os.geteuid() != 0:
            self.skipTest("a page that its run cannot read needs another user")
        messages = self.run_on("10001001", unreadable=True)
        self.assertEqual(self.read("ups.html"), page)
        self.assertFalse([m for m in messages if NOT_OURS.match(m)])
        # Once it can be read again, the next run adds its entry.
        self.run_on("10001001")
        self.assertEqual(len(history(self.read("ups.html"))), 2)

    def check_with_tidy(self):
        if not shutil.which("tidy"):
            self.skipTest("no tidy on this machine")
        check = subprocess.run(["tidy", "-q", "-e", self.path("ups.html")], capture_output=True)
        self.assertIn(check.returncode, (0, 1), check.stderr.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
