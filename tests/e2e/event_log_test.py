"""The run's events in the system's own log (event_log=true), end to end,
held to their one table, src/outputs/run_events.txt: the message table in the
Windows program, read from the file and through FormatMessageW under
Wine; each run's reports as Wine's event-log trace shows them (Wine keeps
no log, but prints each report's inserts on the channel of its level);
on Linux, what a syslog socket at /dev/log receives, and a run without
one; and the IDs that README.md and the guide give."""
import os
import re
import socket
import subprocess
import textwrap
import unittest
import xml.etree.ElementTree as ET

import lw
import pe_resources
from ups_case import UpsCase

SOURCE = os.environ.get("LW_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FORMAT_MESSAGE = os.environ.get("LW_FORMAT_MESSAGE", "")
REFUSED = "Не удалось записать событие в системный журнал!"
# The message ID's top two bits, the Windows event type, the syslog priority
# (facility daemon, 3 << 3, plus the severity).
LEVELS = {"information": (1, "trace", 24 + 6), "warning": (2, "warn", 24 + 4),
          "error": (3, "err", 24 + 3)}
RUSSIAN = 0x419


def source_text(*path):
    with open(os.path.join(SOURCE, *path), encoding="utf-8") as f:
        return f.read()


def run_events():
    """{name: (ID, level, text)} of the events' one table."""
    events = {}
    for line in source_text("src", "outputs", "run_events.txt").splitlines():
        if line and not line.startswith("#"):
            number, level, name, text = line.split("\t")
            events[name] = (int(number), level, text)
    return events


EVENTS = run_events()


def filled(text, inserts):
    return re.sub(r"%(\d\d?)", lambda m: inserts[int(m.group(1)) - 1], text)


def insert_count(text):
    return max([int(n) for n in re.findall(r"%(\d\d?)", text)] or [0])


def state_inserts(port, bits):
    """The inserts of a state event for the simulator's default fields."""
    return [port, "220.5V", "000.0V", "220.5V", "012%", "50.0Hz", "13.6V", "30.0C", bits]


# One UPS a state, each on its own port: (case, port, upssim bits, the
# events the run reports as (name, inserts)). The last one's beeper sounds,
# and beeper_off=true silences it.
STATES = [
    ("on mains", 1, "00001000", [("mains", state_inserts("COM1", "00001000"))]),
    ("on battery", 2, "10001000", [("on_battery", state_inserts("COM2", "10001000"))]),
    ("battery low", 3, "11001000", [("battery_low", state_inserts("COM3", "11001000"))]),
    ("UPS failed", 5, "00011000", [("ups_failed", state_inserts("COM5", "00011000"))]),
    ("beeper silenced", 6, "00001001",
     [("beeper_silenced", ["COM6"]), ("mains", state_inserts("COM6", "00001000"))]),
]
# A run that finds no UPS: COM9 is named but missing, COM4 is listed and
# found by probing too, but never answers.
NO_UPS_EVENTS = [("no_answer", ["COM9, COM4"])]


def wine_string(text):
    """A string as Wine's debugstr_w prints it: L"..." with \\xHHHH escapes."""
    return re.sub(r"\\x([0-9a-fA-F]{4})|\\(.)",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else
                  {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(2), m.group(2)), text)


class EventRuns:
    """Work runs with event_log=true against a UPS in each state, and one
    without a UPS; the test case it is mixed into says where the events
    are seen (events_of)."""

    def run_with_events(self, *args, env=None):
        run = self.run_program("log_file_name=ups.log", "beeper_off=true", "event_log=true",
                               *args, env=env)
        self.assertEqual(run.code, 0, run.stderr)
        return run

    def expected(self, events):
        return [(EVENTS[name][0], EVENTS[name][1], inserts) for name, inserts in events]

    def test_each_state_and_no_ups(self):
        for case, com, bits, _ in STATES:
            self.rig.add_ups(com, options=["--bits", bits])
        self.rig.start()
        for case, com, bits, events in STATES:
            with self.subTest(case):
                self.assertEqual(self.events_of("use_port=COM%d" % com), self.expected(events))
        self.fresh_rig()
        self.rig.add_ups(4, options=["--silent"])
        self.rig.start()
        self.assertEqual(self.events_of("use_port=COM9"), self.expected(NO_UPS_EVENTS))
        log = lw.mask(self.read("ups.log")).decode(lw.ANSI)
        self.assertTrue(log.endswith("UPS не найден!\r\nTS Завершение работы ...\r\n"), log)
        self.assertNotIn(REFUSED, log)

    def test_a_lasting_state_is_reported_once(self):
        """Runs one after another report the state when it changes, not at
        every run: ten on mains, one event; to battery and back, one each."""
        self.rig.add_ups(1, options=["--bits", "00001000"])
        self.rig.add_ups(2, options=["--bits", "10001000"])
        self.rig.start()
        on_mains = [self.events_of("use_port=COM1") for _ in range(10)]
        self.assertEqual(on_mains, [self.expected(STATES[0][3])] + [[]] * 9)
        self.assertEqual(self.events_of("use_port=COM2"), self.expected(STATES[1][3]))
        self.assertEqual(self.events_of("use_port=COM2"), [])
        self.assertEqual(self.events_of("use_port=COM1"), self.expected(STATES[0][3]))


@unittest.skipUnless(lw.WINDOWS, "the Windows program")
class MessageTableTest(unittest.TestCase):
    """The message table as the file holds it, read without Wine."""

    def test_every_event_in_russian_and_neutral(self):
        with open(lw.BINARY, "rb") as f:
            found = pe_resources.resources(f.read())
        tables = {key[2]: pe_resources.message_table(block)
                  for key, block in found.items() if key[0] == pe_resources.RT_MESSAGETABLE}
        self.assertEqual(set(tables), {RUSSIAN, 0})
        expected = {LEVELS[level][0] << 30 | number: text + "\r\n"
                    for number, level, text in EVENTS.values()}
        for language, table in tables.items():
            with self.subTest(language=language):
                self.assertEqual(table, expected)
        for name, (number, level, text) in EVENTS.items():
            with self.subTest(name):
                # What the program puts in: the port alone, the ports
                # tried, the power-off's time (and why) and the port, or
                # the port, the seven values and the bits.
                count = {"no_answer": 1, "beeper_silenced": 1, "power_off_scheduled": 3,
                         "power_off_cancelled": 2}.get(name, 9)
                self.assertEqual(sorted(set(re.findall(r"%(\d\d?)", text)), key=int),
                                 [str(n) for n in range(1, count + 1)])


@unittest.skipUnless(lw.WINDOWS, "the Windows program")
class FormatMessageTest(lw.ProgramTest):
    def test_each_text_with_its_inserts_in_place(self):
        lines = []
        expected = []
        for name, (number, level, text) in EVENTS.items():
            inserts = ["COM%d" % n for n in range(1, insert_count(text) + 1)]
            lines.append("%x\t%s\n" % (LEVELS[level][0] << 30 | number, "\t".join(inserts)))
            expected.append(filled(text, inserts) + "\r\n")
        proc = subprocess.run([lw.EMULATOR, FORMAT_MESSAGE, os.path.basename(self.exe),
                               "%x" % RUSSIAN], cwd=self.dir, input="".join(lines).encode(),
                              capture_output=True, timeout=120, env=lw.environment())
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stdout.decode().split("\0")[:-1], expected)


@unittest.skipUnless(lw.WINDOWS, "the Windows program")
class WineReportTest(EventRuns, UpsCase):
    """Wine's ReportEventW prints its arguments on the advapi channel
    (fixme) and each insert on the eventlog channel of the event's level."""
    TRACE = {"LW_WINEDEBUG": "-all,+eventlog,fixme+advapi"}
    REPORT = re.compile(r"fixme:advapi:ReportEventW \(\w+,0x([0-9a-f]+),0x[0-9a-f]+,"
                        r"0x([0-9a-f]+),\w+,0x([0-9a-f]+),")
    INSERT = re.compile(r'(\w+):eventlog:ReportEventW L"(.*)"$')

    def events_of(self, *args):
        run = self.run_with_events(*args, env=self.TRACE)
        events = []
        for line in run.stderr.decode("utf-8", "replace").splitlines():
            report, insert = self.REPORT.search(line), self.INSERT.search(line)
            if report:
                kind, message_id, count = (int(g, 16) for g in report.groups())
                level = {4: "information", 2: "warning", 1: "error"}[kind]
                self.assertEqual(message_id >> 30, LEVELS[level][0])
                events.append((message_id & 0xFFFF, level, [], count))
            elif insert:
                number, level, inserts, count = events[-1]
                self.assertEqual(insert.group(1), LEVELS[level][1])
                inserts.append(wine_string(insert.group(2)))
        for number, level, inserts, count in events:
            self.assertEqual(len(inserts), count)
        return [event[:3] for event in events]


@unittest.skipIf(lw.WINDOWS, "syslog")
class SyslogTest(EventRuns, UpsCase):
    """A syslog socket at /dev/log, in the sandbox's own /dev."""
    LINE = re.compile(r"^<(\d+)>\w{3} [ \d]\d \d\d:\d\d:\d\d linewatcher\[(\d+)\]: (\d+) (.*)$",
                      re.S)

    def setUp(self):
        super().setUp()
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind("/dev/log")
        self.addCleanup(os.unlink, "/dev/log")
        self.addCleanup(self.socket.close)
        self.socket.setblocking(False)

    def received(self):
        """The messages that reached the socket since last asked."""
        messages = []
        while True:
            try:
                messages.append(self.socket.recv(65536))
            except BlockingIOError:
                return messages

    def events_of(self, *args):
        self.run_with_events(*args)
        events = []
        for message in self.received():
            message = message.decode("utf-8")
            m = self.LINE.match(message)
            self.assertIsNotNone(m, message)
            priority, number, text = int(m.group(1)), int(m.group(3)), m.group(4)
            (name,) = [n for n, event in EVENTS.items() if event[0] == number]
            level, template = EVENTS[name][1], EVENTS[name][2]
            self.assertEqual(priority, LEVELS[level][2])
            # The inserts, back out of the text.
            pattern = re.escape(template)
            for n in range(1, insert_count(template) + 1):
                pattern = pattern.replace(re.escape("%%%d" % n), "(.*)", 1)
            inserts = re.fullmatch(pattern, text)
            self.assertIsNotNone(inserts, text)
            events.append((number, level, list(inserts.groups())))
        return events


@unittest.skipIf(lw.WINDOWS, "syslog")
class StreamSyslogTest(SyslogTest):
    """A stream socket at /dev/log, as syslog-ng's unix-stream has it: each
    message with a NUL after it."""

    def setUp(self):
        UpsCase.setUp(self)
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.bind("/dev/log")
        self.addCleanup(os.unlink, "/dev/log")
        self.addCleanup(self.socket.close)
        self.socket.listen(8)
        self.socket.setblocking(False)

    def received(self):
        data = b""
        while True:
            try:
                connection, _ = self.socket.accept()
            except BlockingIOError:
                break
            with connection:
                connection.settimeout(10)
                while chunk := connection.recv(65536):
                    data += chunk
        self.assertTrue(not data or data.endswith(b"\0"), data)
        return data.split(b"\0")[:-1]


@unittest.skipIf(lw.WINDOWS, "syslog")
class StalledSyslogTest(UpsCase):
    """A log service that has stopped reading holds the run no longer than
    about a second: the run says once that an event could not be written,
    and ends as usual."""

    def stalled_datagram_socket(self):
        """Its queue is full."""
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        listener.bind("/dev/log")
        sender = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        sender.connect("/dev/log")
        sender.setblocking(False)
        try:
            while True:
                sender.send(b"<30>queued")
        except BlockingIOError:
            pass
        return [listener, sender]

    def stalled_stream_socket(self):
        """It accepts no more connections: its backlog is full."""
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind("/dev/log")
        listener.listen(0)
        waiting = [listener]
        try:
            while True:
                client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                waiting.append(client)
                client.setblocking(False)
                client.connect("/dev/log")
        except BlockingIOError:
            pass
        return waiting

    def test_run_ends_and_says_so_once(self):
        self.rig.add_ups(3, options=["--bits", "00001001"])  # two events due
        self.rig.start()
        for stall in (self.stalled_datagram_socket, self.stalled_stream_socket):
            with self.subTest(stall.__name__):
                held = stall()
                try:
                    # A run held by the socket would meet the time-out here.
                    run = self.run_program("log_file_name=ups.log", "info_file_name=ups.txt",
                                           "use_port=COM3", "beeper_off=true", "event_log=true",
                                           timeout=60)
                finally:
                    for s in held:
                        s.close()
                    os.unlink("/dev/log")
                self.assertEqual(run.code, 0, run.stderr)
                messages = [line[3:] for line in run.lines()[3:-1]]
                self.assertEqual(messages[-2:], [REFUSED, "Завершение работы ..."])
                self.assertEqual(messages.count(REFUSED), 1)


@unittest.skipIf(lw.WINDOWS, "syslog")
class NoSyslogTest(UpsCase):
    def test_run_without_dev_log_says_so_once_and_ends_as_usual(self):
        self.assertFalse(os.path.exists("/dev/log"))
        self.rig.ups_on_com3("00001001")  # two events due
        run = self.run_program("use_port=COM3", "beeper_off=true", "event_log=true",
                               "log_file_name=ups.log")
        self.assertEqual(run.code, 0, run.stderr)
        self.assert_run_ends(run, [REFUSED])
        self.assertEqual(run.messages().count(REFUSED), 1)


def guide_task_xml():
    """The guide's Task Scheduler task, as the guide shows it."""
    guide = source_text("docs", "guide-ru.txt")
    return textwrap.dedent(re.search(r"^    <\?xml .*?^    </Task>$", guide, re.M | re.S).group(0))


@unittest.skipUnless(lw.WINDOWS, "the Windows guide's commands")
class GuideCommandsTest(lw.ProgramTest):
    """The guide's reg lines for a ZIP install and its task import, run as
    the guide gives them (through cmd), under Wine. (Wine's schtasks takes
    the task without running it: that the XML is whole and names the events
    is DocumentedEventsTest's.)"""
    KEY = r"HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\linewatcher"

    def cmd(self, line):
        """The line as cmd reads it from a batch file, quotes and all."""
        self.write("step.cmd", line.encode("ascii") + b"\r\n")
        return subprocess.run([lw.EMULATOR, "cmd", "/c", "step.cmd"], cwd=self.dir,
                              capture_output=True, stdin=subprocess.DEVNULL, timeout=120,
                              env=lw.environment())

    def test_source_registered_and_removed_and_task_imported(self):
        guide = source_text("docs", "guide-ru.txt").split("\n10. ")[1].splitlines()
        adds = [l.strip() for l in guide if l.startswith("    reg add ")]
        (delete,) = [l.strip() for l in guide if l.startswith("    reg delete ")]
        (schtasks,) = [l.strip() for l in guide if l.startswith("    schtasks /Create ")]
        for line in adds:
            self.assertEqual(self.cmd(line).returncode, 0, line)
        query = self.cmd("reg query " + self.KEY).stdout.decode(lw.ANSI)
        self.assertRegex(query, r"EventMessageFile +REG_EXPAND_SZ +C:\\linewatcher\\linewatcher\.exe")
        self.assertRegex(query, r"TypesSupported +REG_DWORD +0x7")
        self.assertEqual(self.cmd(delete).returncode, 0)
        self.assertNotEqual(self.cmd("reg query " + self.KEY).returncode, 0)

        xml_file = re.search(r"/XML (\S+)", schtasks).group(1)
        self.write(xml_file, b"\xff\xfe" + guide_task_xml().replace("\n", "\r\n").encode("utf-16-le"))
        self.assertEqual(self.cmd(schtasks).returncode, 0)


class DocumentedEventsTest(unittest.TestCase):
    """README.md and the guide give the IDs the program reports."""

    def test_readme_table_is_the_events_table(self):
        readme = source_text("README.md")
        rows = re.findall(r"^\| (\d+) \| (\w+) \| [^|\n]+ \| `([^`\n]+)` \|$", readme, re.M)
        self.assertEqual(sorted((int(n), level, text) for n, level, text in rows),
                         sorted(EVENTS.values()))

    def test_guide_gives_each_id_its_level_and_a_notice_task_to_import(self):
        guide = source_text("docs", "guide-ru.txt")
        words = {"information": "Сведения", "warning": "Предупреждение", "error": "Ошибка"}
        for number, level, text in EVENTS.values():
            with self.subTest(number):
                self.assertTrue(re.search(r"\n  %d +%s +" % (number, words[level]), guide),
                                "no line for %d in the guide" % number)
        task = ET.fromstring(guide_task_xml().split("\n", 1)[1])
        ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
        query = ET.fromstring(task.find("t:Triggers/t:EventTrigger/t:Subscription", ns).text)
        select = query.find("Query/Select").text
        self.assertIn("Provider[@Name='linewatcher']", select)
        ids = {int(n) for n in re.findall(r"EventID=(\d+)", select)}
        self.assertTrue(ids and ids <= {number for number, _, _ in EVENTS.values()}, ids)
        # A notice, never a power-off: anyone can write such an event.
        self.assertTrue(task.find("t:Actions/t:Exec/t:Command", ns).text.endswith("msg.exe"))
        self.assertTrue(task.find("t:Actions/t:Exec/t:Arguments", ns).text.startswith('* "'))
        self.assertNotIn("shutdown", guide.split("\n10. ")[1].split("\n11. ")[0])


if __name__ == "__main__":
    unittest.main()
