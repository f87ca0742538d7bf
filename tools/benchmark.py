"""Measures the Linux build of linewatcher and writes docs/performance.md.

Runs inside tools/sandbox (tools/benchmark sees to that): every port is a
simulated UPS wired in by tests/e2e/rig.py. The program's console is a
pseudo-terminal, so each line reaches us as it is logged and is timed on
arrival. Every figure is the median of N runs made by this one invocation,
shown with the lowest and highest, and set against its goal.
"""
import datetime
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "native")
os.environ.setdefault("LW_BINARY", os.path.join(BUILD, "linewatcher"))
os.environ.setdefault("LW_NATIVE_BUILD_DIR", BUILD)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import lw   # noqa: E402
import rig  # noqa: E402

N = 5                      # runs per figure
PAUSE = 1.0                # the program's fixed pause before it exits, s
BYTE_S = 10 / 2400         # one byte at 2400 baud, 8N1
TURNAROUND = 0.005         # the simulator's delay before a reply, s
REPLY_BYTES = {"Q1": 47}   # "Q" (the beeper) gets no reply
Q1_ON_LINE = (3 + 47) * BYTE_S  # "Q1" CR out, the status back
LOG_LINES = 2048
BOTH_FILES = ["log_file_name=ups.log", "info_file_name=ups.txt"]
ENV = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8")
STAMPED = re.compile(r"(\d\d)\.(\d\d)\.(\d\d) (\d\d):(\d\d):(\d\d):(\d\d\d) (.*)")


class Samples(list):
    """One figure's values over the N runs."""

    @property
    def mid(self):
        return statistics.median(self)

    def text(self, unit):
        return "%s (%s–%s)" % (unit(self.mid), unit(min(self)), unit(max(self)))


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def times(value):
    return "%.2f" % value


def line_seconds(commands):
    """What the line needs for these exchanges: command and CR out, the
    reply back, and the turnaround before each reply."""
    total = 0.0
    for command in commands:
        reply = REPLY_BYTES.get(command, 0)
        total += (len(command) + 1 + reply) * BYTE_S + (TURNAROUND if reply else 0)
    return total


def exchange_floor(commands):
    """The least time the exchanges take by their own design: 50 ms after
    the write, 50 ms before each poll, a reply read until 20 ms pass without
    a byte, then a poll that finds nothing. The simulator sends a reply's
    first byte 5 ms after the CR, one byte each 10 bits after that."""
    total = 0.0
    for command in commands:
        reply = REPLY_BYTES.get(command, 0)
        last_byte = TURNAROUND + (reply - 1) * BYTE_S
        total += max(0.100, last_byte + 0.020) + 0.050 if reply else 0.100
    return total


class Run:
    """One run: console lines with their arrival (s after start), the
    logged ones with their stamps, wall and CPU time, peak memory."""

    def __init__(self, lines, wall, cpu, max_rss_kib):
        self.lines, self.wall, self.cpu, self.max_rss_kib = lines, wall, cpu, max_rss_kib
        self.logged = []  # (arrival, stamp, message)
        for arrival, text in lines:
            m = STAMPED.fullmatch(text)
            if m:
                d, mo, y, h, mi, s, milli = (int(g) for g in m.groups()[:7])
                stamp = datetime.datetime(2000 + y, mo, d, h, mi, s, milli * 1000)
                self.logged.append((arrival, stamp, m.group(8)))

    def first(self, prefix):
        return next(entry for entry in self.logged if entry[2].startswith(prefix))


class Program:
    """A copy of the binary in a scratch directory, where its files go."""

    def __init__(self, workdir):
        self.dir = workdir
        self.exe = os.path.join(workdir, "linewatcher")
        shutil.copy2(lw.BINARY, self.exe)

    def path(self, name):
        return os.path.join(self.dir, name)

    def remove(self, *names):
        for name in names:
            if os.path.lexists(self.path(name)):
                os.unlink(self.path(name))

    def run(self, *args, measure_memory=False):
        command = [self.exe, *args]
        rss_file = self.path("max-rss")
        if measure_memory:  # a small parent of its own, so the count is the program's
            command = ["/usr/bin/time", "-f", "%M", "-o", rss_file] + command
        master, slave = os.openpty()
        tty.setraw(slave)  # lines arrive as written, CR LF untouched
        start = time.monotonic()
        proc = subprocess.Popen(command, cwd=self.dir, env=ENV, stdin=subprocess.DEVNULL,
                                stdout=slave, stderr=subprocess.DEVNULL)
        os.close(slave)
        lines, pending = [], b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the program's side is closed
                break
            if not chunk:
                break
            arrival = time.monotonic() - start
            pending += chunk
            *done, pending = pending.split(b"\r\n")
            lines += [(arrival, line.decode("utf-8", "replace")) for line in done]
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        os.close(master)
        if proc.returncode != 0:
            raise RuntimeError("linewatcher %s ended with %d" % (" ".join(args), proc.returncode))
        rss = int(open(rss_file).read().split()[-1]) if measure_memory else None
        return Run(lines, wall, usage.ru_utime + usage.ru_stime, rss)


class Ports:
    """The simulated ports of one run (rig.Rig as a context)."""

    def __init__(self, workdir):
        self.rig = rig.Rig(workdir)

    def __enter__(self):
        return self.rig

    def __exit__(self, *exc):
        self.rig.close()


def log_block(count):
    """Activity log lines of about 70 bytes, as the program writes them."""
    return b"".join(('15.12.26 10:%02d:%02d:%03d Попытка связи через "COM%d" ...\r\n'
                     % (i // 60 % 60, i % 60, i % 1000, i % 256 + 1)).encode()
                    for i in range(count))


def write_log(path, lines):
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + log_block(lines))


# 1. A work run with the UPS on the named port.
def work_run(workdir):
    program = Program(workdir)
    first_status, excess, ratio, exchanges = Samples(), Samples(), Samples(), Samples()
    for _ in range(N):
        program.remove("ups.log", "ups.txt")
        with Ports(workdir) as ports:
            ups = ports.add_ups(3)
            run = program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES)
            commands = ups.commands()
        first_status.append(run.first("IPPON UPS на порту")[0])
        excess.append(run.wall - PAUSE)
        ratio.append(excess[-1] / line_seconds(commands))
        sent = [e[0] for e in run.logged if e[2].startswith("Отправка комманды")]
        got = [e[0] for e in run.logged if e[2].startswith("Получен ответ")]
        exchanges.append(sum(b - a for a, b in zip(sent, got)))
    return dict(first_status=first_status, excess=excess, ratio=ratio, exchanges=exchanges,
                commands=commands, lines=len(run.logged),
                before_q1=run.first('Отправка комманды "Q1"')[0])


def silent_port_cost(workdir):
    program = Program(workdir)
    costs = Samples()
    for _ in range(N):
        walls = []
        for silent in (True, False):
            program.remove("ups.log", "ups.txt")
            with Ports(workdir) as ports:
                if silent:
                    ports.add_ups(3, listed=False, options=["--silent"])
                ports.add_ups(1)
                walls.append(program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES).wall)
        costs.append(walls[0] - walls[1])
    return costs


# 2. Probing all 256 COM names, none present.
def probing(workdir):
    program = Program(workdir)
    by_stamp, excess = Samples(), Samples()
    for _ in range(N):
        with Ports(workdir):
            run = program.run("beeper_off=true")
        listed = run.first('Из реестра системы получены порты: ""')
        probed = run.first('Перебором получены порты: ""')
        by_stamp.append((probed[1] - listed[1]).total_seconds())
        excess.append(run.wall - PAUSE)
    return dict(by_stamp=by_stamp, excess=excess)


# 3. WriteLog with a full activity log.
def full_log(workdir):
    program = Program(workdir)
    wall, cpu = {True: Samples(), False: Samples()}, {True: Samples(), False: Samples()}
    for _ in range(N):
        for log in (True, False):
            program.remove("ups.log", "ups.log.tmp")
            write_log(program.path("ups.log"), LOG_LINES)
            with Ports(workdir) as ports:
                ports.add_ups(3)
                run = program.run("use_port=COM3", "beeper_off=true",
                                  *(["log_file_name=ups.log"] if log else []))
            wall[log].append(run.wall - PAUSE)
            cpu[log].append(run.cpu)
            if log:
                calls, size = len(run.logged), os.path.getsize(program.path("ups.log"))
    once, saves = Samples(), Samples()
    for _ in range(N):
        once.append(write_once(program.path("once.bin"), calls * size))
        saves.append(python_saves(program.path("saves.bin"), calls, size))
    program.remove("once.bin", "saves.bin")
    cost = wall[True].mid - wall[False].mid
    return dict(wall=wall, calls=calls, size=size, cost=cost, once=once, saves=saves,
                cpu=cpu[True].mid - cpu[False].mid)


def write_once(path, total):
    block = os.urandom(1 << 20)
    start = time.monotonic()
    with open(path, "wb") as f:
        for offset in range(0, total, len(block)):
            f.write(block[:total - offset])
        f.flush()
        os.fsync(f.fileno())
    return time.monotonic() - start


def python_saves(path, calls, size):
    """The program's way of saving, done from Python: each time the whole
    file to a temporary name, fsync, rename over the file, fsync of the
    directory."""
    data = os.urandom(size)
    start = time.monotonic()
    for _ in range(calls):
        with open(path + ".tmp", "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.rename(path + ".tmp", path)
        directory = os.open(os.path.dirname(path), os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(directory)
        os.close(directory)
    return time.monotonic() - start


# 4. A 1 GiB activity log at start.
def large_log(workdir):
    program = Program(workdir)
    sources = {"large": program.path("one-gib.log"), "one line": program.path("one-line.log"),
               "small": program.path("small.log")}
    results = {}
    try:
        block = log_block(16384)
        with open(sources["large"], "wb") as f:
            f.write(b"\xef\xbb\xbf")
            while f.tell() < 1 << 30:
                f.write(block)
            os.fsync(f.fileno())
        with open(sources["one line"], "wb") as f:  # no line break at all
            f.write(b"\xef\xbb\xbf")
            for _ in range(64):
                f.write(b"x" * (1 << 24))
            os.fsync(f.fileno())
        write_log(sources["small"], LOG_LINES)
        for name, source in sources.items():
            memory, first_line = Samples(), Samples()
            for _ in range(N):
                # The run replaces ups.log; a second link keeps the original.
                program.remove("ups.log", "ups.log.tmp")
                os.link(source, program.path("ups.log"))
                with Ports(workdir):
                    run = program.run("use_port=COM9", "beeper_off=true",
                                      "log_file_name=ups.log", measure_memory=True)
                memory.append(run.max_rss_kib / 1024)
                first_line.append(run.logged[0][0])
            results[name] = dict(size=os.path.getsize(source), memory=memory,
                                 first_line=first_line)
    finally:
        program.remove("one-gib.log", "one-line.log", "small.log", "ups.log", "ups.log.tmp",
                       "ups.log.lock")
    return results


# The report.
def machine():
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
                if l.startswith("model name")), platform.processor())
    mem_kib = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal"))
    fs = subprocess.run(["df", "--output=fstype,source", ROOT], capture_output=True,
                        text=True).stdout.split("\n")[1].split()
    return [("processors (nproc)", str(os.cpu_count())), ("CPU", cpu),
            ("memory", "%.1f GiB" % (mem_kib / 2**20)), ("kernel", platform.release()),
            ("file system of the scratch directory", "%s on %s" % (fs[0], fs[1])),
            ("date", datetime.datetime.now().strftime("%Y-%m-%d %H:%M")),
            ("command", "`tools/benchmark`")]


def table(rows):
    """rows: (figure, measured, goal, ratio, met); ratio and met are None
    where no goal is set."""
    out = ["| figure | measured: median (lowest–highest) | goal | ratio | met |",
           "|---|---|---|---|---|"]
    for figure, measured, goal, ratio, met in rows:
        out.append("| %s | %s | %s | %s | %s |" % (
            figure, measured, goal, "—" if ratio is None else times(ratio),
            "—" if met is None else ("yes" if met else "**no**")))
    return out + [""]


def section_1(work, tmpfs, silent):
    commands = work["commands"]
    line, floor = line_seconds(commands), exchange_floor(commands)
    goal_a = 1.7 * Q1_ON_LINE
    md = ["## 1. A work run, UPS on the named port", "",
          "`linewatcher use_port=COM3 beeper_off=true log_file_name=ups.log "
          "info_file_name=ups.txt`, the simulated UPS on COM3 pacing its bytes at 2400 baud, "
          "its beeper sounding; both files absent at start. The UPS received %s; the line "
          "needs %s for them (bytes out and back × 10 bits / 2400 baud, plus 5 ms turnaround "
          "a reply). One status exchange is %s on the line. The rows marked tmpfs are the "
          "same runs with the program and its files on tmpfs, where a flush to disk costs "
          "nothing." % (", ".join(commands), ms(line), ms(Q1_ON_LINE)), ""]
    rows = []
    for label, r in (("", work), (", tmpfs", tmpfs)):
        rows += [("(a) start to first decoded status line" + label,
                  r["first_status"].text(ms), "≤ 1.7 × %s = %s" % (ms(Q1_ON_LINE), ms(goal_a)),
                  r["first_status"].mid / goal_a, r["first_status"].mid <= goal_a),
                 ("(b) wall time less the pause, over the line's %s" % ms(line) + label,
                  r["ratio"].text(times), "≤ 1.6", r["ratio"].mid / 1.6, r["ratio"].mid <= 1.6)]
    rows.append(("(c) one silent port before the UPS (run with it less run without)",
                 silent.text(ms), "< 200 ms", silent.mid / 0.2, silent.mid < 0.2))
    md += table(rows)
    md += ["Where the time goes: wall time less the pause was %s, %s on tmpfs. In the last "
           "run \"Q1\" went out %s after start, once the program had started and logged six "
           "lines. The %d exchanges took %s all told (from the line that announces each to "
           "the line with its reply), against the line's %s. An exchange waits 50 ms after "
           "the write and 50 ms before each poll, reads a reply until 20 ms pass without a "
           "byte and ends on a poll that finds nothing: about 267 ms for a 47-byte reply and "
           "100 ms for a command without one, %s or %.2f × the line here, by design. The run "
           "logs %d lines; each rewrites the activity log with fsync of the file and of its "
           "directory, and each status line the report file as well."
           % (ms(work["excess"].mid), ms(tmpfs["excess"].mid), ms(work["before_q1"]),
              len(commands), ms(work["exchanges"].mid), ms(line), ms(floor), floor / line,
              work["lines"]), ""]
    if work["first_status"].mid > goal_a or work["ratio"].mid > 1.6:
        md += ["Missed: the serial line and the exchange's fixed pauses account for %.2f × "
               "the line, and the same runs on tmpfs come to %.2f; the rest is the disk "
               "flushes of the two files, about %s a run here. That part lies in the code's "
               "way of saving, not on the line: it shrinks only with fewer flushes (e.g. the "
               "status report once per decoded status rather than after each of its 17 "
               "lines), which gives up part of the per-line crash safety. How long a flush takes "
               "depends on the disk; on a virtual one it changes from one invocation to the "
               "next, and this figure with it."
               % (floor / line, tmpfs["ratio"].mid, ms(work["excess"].mid -
                                                       tmpfs["excess"].mid)), ""]
    if silent.mid >= 0.2:
        md += ["Missed: a silent port costs its exchange's two fixed 50 ms pauses and the "
               "empty poll, plus the lines logged about it with their file saves.", ""]
    return md


def section_2(probe):
    by_stamp = probe["by_stamp"]
    md = ["## 2. Probing COM1–COM256, no port present", "",
          "`linewatcher beeper_off=true`, no files, the system listing no port. The pass "
          "runs from the line 'Из реестра системы получены порты: \"\"' to 'Перебором "
          "получены порты: \"\"', timed by those lines' own stamps (whole milliseconds, so a "
          "difference of d means at most d + 1 ms). COM1–COM128 are device names tried "
          "with open(); COM129–COM256 have no Linux device.", ""]
    md += table([
        ("probing pass, from the lines' stamps", by_stamp.text(ms), "< 50 ms",
         by_stamp.mid / 0.05, by_stamp.mid < 0.05),
        ("time per probe, at most ((median + 1 ms) / 256)",
         "%.1f µs" % ((by_stamp.mid + 0.001) / 256 * 1e6), "—", None, None),
        ("whole run, wall time less the 1000 ms pause", probe["excess"].text(ms), "—", None,
         None)])
    if by_stamp.mid >= 0.05:
        md += ["Missed: each probe is one open() of a device that is not there, so the "
               "time is spent in the system, not in the program's own work.", ""]
    return md


def section_3(log):
    calls, size = log["calls"], log["size"]
    once, saves = log["once"].mid, log["saves"].mid
    md = ["## 3. WriteLog with a full activity log", "",
          "`linewatcher use_port=COM3 beeper_off=true log_file_name=ups.log`, the UPS on "
          "COM3, the log holding %d lines (UTF-8 with EF BB BF, %d bytes a line on average) "
          "at start; the baseline is the same run without `log_file_name`. Each logged line "
          "is one WriteLog call, and each call writes the whole file."
          % (LOG_LINES, round(len(log_block(LOG_LINES)) / LOG_LINES)), ""]
    md += table([
        ("WriteLog calls in the run", "%d" % calls, "—", None, None),
        ("wall time less the pause, with the log", log["wall"][True].text(ms), "—", None, None),
        ("wall time less the pause, without it", log["wall"][False].text(ms), "—", None, None),
        ("time per call, upper bound (with the log, over the calls)",
         ms(log["wall"][True].mid / calls), "—", None, None),
        ("time per call (difference of the medians, over the calls)", ms(log["cost"] / calls),
         "—", None, None),
        ("of which CPU time per call (user + system, difference over the calls)",
         ms(log["cpu"] / calls), "—", None, None),
        ("bytes written per run (%d calls × %d-byte file)" % (calls, size),
         "%.1f MiB" % (calls * size / 2**20), "—", None, None),
        ("the same bytes written once, one fsync (Python, same directory)",
         log["once"].text(ms), "—", None, None),
        ("logging cost over writing its bytes once", "%.1f ×" % (log["cost"] / once),
         "none set", None, None),
        ("the same %d saves done from Python (temp file, fsync, rename, directory fsync)"
         % calls, log["saves"].text(ms), "—", None, None)])
    md += ["Each call encodes the whole log, writes it to `ups.log.tmp`, fsyncs it, renames "
           "it over the log and fsyncs the directory: two flushes to disk a line. Writing all "
           "the bytes once takes %s; saving them as the program does, from Python, %s. The "
           "program's logging cost %s: %s of it CPU time (encoding, copying and writing the "
           "whole log at every call), the rest waiting for the flushes. It is the whole-file "
           "save with two flushes at every line that makes the ratio, not the amount of "
           "bytes." % (ms(once), ms(saves), ms(log["cost"]), ms(log["cpu"])), ""]
    return md


def section_4(large):
    md = ["## 4. A 1 GiB activity log at start", "",
          "`linewatcher use_port=COM9 beeper_off=true log_file_name=ups.log`, no port "
          "present; the log made of %d-byte lines, in the program's directory, deleted "
          "afterwards. Peak memory is the maximum resident set from `/usr/bin/time -f %%M`; "
          "the first log line is the rule of dashes that opens the run."
          % round(len(log_block(LOG_LINES)) / LOG_LINES), ""]
    rows = []
    for name in ("large", "one line", "small"):
        r = large[name]
        size = "%.2f GiB" % (r["size"] / 2**30) if name != "small" else "%d KiB" % (
            r["size"] // 1024)
        if name == "one line":
            size += " of one line without a break"
        # Whatever its shape, loading keeps at most the last 8 MiB of a log.
        goal = 32 if name == "one line" else 16
        memory, first_line = r["memory"], r["first_line"]
        rows += [("peak memory, %s log" % size, memory.text(lambda m: "%.1f MiB" % m),
                  "< %d MiB" % goal, memory.mid / goal, memory.mid < goal),
                 ("start to first log line, %s log" % size, first_line.text(ms), "< 1 s",
                  first_line.mid, first_line.mid < 1)]
    md += table(rows)
    if large["large"]["memory"].mid >= 16 or large["large"]["first_line"].mid >= 1:
        md += ["Missed: the program reads a large log from its end, a growing piece at a "
               "time (1 MiB first), which should keep memory and time near the small log's; "
               "the difference needs a look.", ""]
    return md


def report(host, work, tmpfs, silent, probe, log, large):
    md = ["# Performance", "",
          "Measured by `tools/benchmark`, which builds the native preset and runs "
          "`tools/sandbox python3 tools/benchmark.py`; every figure comes from one "
          "invocation of it. Each is the median of N = %d runs (lowest and highest in "
          "brackets); the ratio is the median over the goal, so up to 1.00 meets it." % N,
          "", "| | |", "|---|---|"]
    md += ["| %s | %s |" % row for row in host] + [""]
    md += section_1(work, tmpfs, silent) + section_2(probe) + section_3(log)
    md += section_4(large)
    return "\n".join(md).rstrip() + "\n"


def main():
    rig.check_sandbox()
    host = machine()
    disk = tempfile.mkdtemp(prefix="benchmark-", dir=os.path.join(ROOT, "build"))
    memory = tempfile.mkdtemp(prefix="benchmark-", dir="/dev/shm")  # the sandbox's tmpfs
    try:
        steps = [("work run", work_run, disk), ("work run on tmpfs", work_run, memory),
                 ("silent port", silent_port_cost, disk), ("probing", probing, disk),
                 ("full log", full_log, disk), ("1 GiB log", large_log, disk)]
        results = []
        for name, step, workdir in steps:
            print("== %s" % name, flush=True)
            results.append(step(workdir))
    finally:
        shutil.rmtree(disk, ignore_errors=True)
        shutil.rmtree(memory, ignore_errors=True)
    text = report(host, *results)
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    with open(os.path.join(ROOT, "docs", "performance.md"), "w") as f:
        f.write(text)
    print(text)


if __name__ == "__main__":
    main()
