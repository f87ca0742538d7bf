"""The status page end to end: runs against the simulator add one entry
each to the page's history, the page shows the state of the last run in
UTF-8 whatever the code page, a file at its name that is not ours or a page
of a newer history format is left alone and said once, and a page that
cannot be read is not rewritten. A history holding absurd times costs a
run no more than any other and leaves a page that the next run reads
back. tidy, when the machine has it, finds no error in the page."""
import os
import re
import shutil
import subprocess
import time
import unittest
import urllib.parse

import lw
from ups_case import UpsCase
from week_page import SPACING, page_of, simulated_week

try:
    import resource
except ImportError:
    resource = None

HOLD_FILE = os.environ.get("LW_HOLD_FILE", "")
OTHER_USER = 65534  # nobody
PAGE = "html_file_name=ups.html"
BLOCK = re.compile(rb"<!--linewatcher-history 1\n(.*?)-->", re.S)
NOT_OURS = re.compile(r'^Файл ".*ups\.html" не является страницей linewatcher, '
                      r"оставлен без изменений!$")
NEWER = re.compile(r'^Файл ".*ups\.html" записан более новой версией linewatcher, '
                   r"оставлен без изменений!$")
CLOCK_BEHIND = re.compile(r'^Часы компьютера, похоже, отстают: последняя запись страницы '
                          r'".*ups\.html" от (\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d), '
                          r'сейчас \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.$')
LEFT_ALONE = re.compile(r'^(Файл|Страница) ".*ups\.html" .*без изменений!$')
# What a run reads of a page, and so the most it may write.
MAX_PAGE_BYTES = 4 << 20
# The address space a run gets here: ample for any page it may write.
MEMORY_CAP = 256 << 20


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
    def run_on(self, bits=None, unreadable=False, memory_cap=None):
        """A work run with the page on COM3, where a UPS with `bits`
        answers, or nothing when bits is None; with `unreadable`, the run
        cannot read the page; with `memory_cap`, a Linux run gets no more
        address space. Answers the run's messages."""
        self.fresh_rig()
        ups = self.rig.add_ups(3, options=["--bits", bits]) if bits else None
        self.rig.start()  # under Wine a fresh server: any holder before it is gone
        if memory_cap:
            def capped():
                resource.setrlimit(resource.RLIMIT_AS, (memory_cap, memory_cap))
            return self.work("use_port=COM3", "beeper_off=true", PAGE, preexec_fn=capped)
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
        self.assertEqual(text.count('<figure class="chart">'), 5)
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

    def test_a_page_of_a_newer_format_is_left_whole_and_said_once(self):
        page = page_of(simulated_week(int(time.time()) - SPACING, 50)).replace(
            b"linewatcher-history 1\n", b"linewatcher-history 2\n")
        self.write("ups.html", page)
        messages = self.run_on("00001001")
        self.assertEqual(self.read("ups.html"), page)
        self.assertEqual(len([m for m in messages if NEWER.match(m)]), 1, messages)
        self.assertEqual(len([m for m in messages if LEFT_ALONE.match(m)]), 1, messages)

    def test_absurd_times_are_dropped_and_the_page_stays_readable(self):
        """One entry at a time no run could have had, among a day of runs:
        the run (under an address-space cap on Linux) saves the page with
        the day and its own entry, no larger than a run reads, with a
        few labels on each chart's axes."""
        memory_cap = self.memory_cap()
        now = int(time.time())
        day = simulated_week(now - SPACING, 288)
        reply = day[-1][1]
        for absurd in (999999999999999999, -999999999999999999, 32503680000,  # the year 3000
                       16725225600, 946684799, 4102444801):  # 2500, 1999, past 2099
            with self.subTest(time=absurd):
                self.write("ups.html", page_of(day[:144] + [(absurd, reply)] + day[144:]))
                messages = self.run_on("00001000", memory_cap=memory_cap)
                page = self.read("ups.html")
                self.assertLessEqual(len(page), MAX_PAGE_BYTES)
                entries = history(page)
                self.assertEqual([e[0] for e in entries[:-1]], [t for t, _ in day])
                self.assertEqual(entries[-1][1], "COM3")  # this run's
                for chart in re.findall(rb'<figure class="chart">.*?</figure>', page, re.S):
                    self.assertLessEqual(chart.count(b'<text class="tick'), 40)
                self.assertFalse([m for m in messages if LEFT_ALONE.match(m)], messages)

    def test_a_clock_behind_keeps_the_history_and_says_so(self):
        """A week of runs whose last is two days after this run's clock: the
        run keeps every entry but the oldest (the week is full), adds its
        own last with the time its clock gives, and says once in the log
        and on the page that the clock seems behind."""
        now = int(time.time())
        week = simulated_week(now + 2 * 86400)
        self.write("ups.html", page_of(week))
        messages = self.run_on("00001000")
        entries = history(self.read("ups.html"))
        self.assertEqual([e[0] for e in entries[:-1]], [t for t, _ in week[1:]])
        self.assertEqual(entries[-1][1], "COM3")
        self.assertLess(abs(entries[-1][0] - now), 120)
        told = [m for m in messages if CLOCK_BEHIND.match(m)]
        self.assertEqual(len(told), 1, messages)
        newest = CLOCK_BEHIND.match(told[0]).group(1)
        self.assertIn("<p class=\"clock\">Часы компьютера, похоже, отстают: последняя запись от "
                      + newest + "</p>", self.read("ups.html").decode("utf-8"))

    def memory_cap(self):
        if lw.WINDOWS or resource is None:
            return None  # Wine wants address space of its own
        with open(self.exe, "rb") as f:
            if b"__asan_init" in f.read():
                return None  # the sanitizer maps terabytes of shadow
        return MEMORY_CAP

    def check_with_tidy(self):
        if not shutil.which("tidy"):
            self.skipTest("no tidy on this machine")
        check = subprocess.run(["tidy", "-q", "-e", self.path("ups.html")], capture_output=True)
        self.assertIn(check.returncode, (0, 1), check.stderr.decode(errors="replace"))


if __name__ == "__main__":
    unittest.main()
