"""Measures the Linux build of linewatcher; writes the raw figures as JSON.

Runs inside tools/sandbox (tools/benchmark sees to that): every port is a
simulated UPS wired in by tests/e2e/rig.py. The program's console is a
pseudo-terminal, so each line reaches us as it is logged and is timed on
arrival; the program's own stamps time its steps from inside. Each figure
is measured N times by this one invocation. Nothing here judges a figure:
tools/benchmark_report.py turns them into the tables of
docs/performance.md.

    python3 tools/benchmark.py OUTPUT.json [STEP...]

With STEPs named (held_descriptors, outsiders_descriptors, status_page, ...), only those are
measured again and put into OUTPUT.json in place of their old figures;
the figures of the others are kept as OUTPUT.json has them.
"""
import datetime
import json
import os
import platform
import re
import resource
import select
import shutil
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
import descriptor_crowd  # noqa: E402
import lw   # noqa: E402
import rig  # noqa: E402
import week_page  # noqa: E402

N = int(os.environ.get("LW_BENCHMARK_RUNS", "5"))  # runs per figure; 1 for a quick try
FULL_LOG_LINES = lw.LOG_LINES_KEPT
WRITE_LOG_CALLS = 500
PAGE_SAVES = 50
LARGE_LOG_BYTES = 1 << 30
HELD_DESCRIPTORS = 100000
HOLDER_PROCESSES = 8  # each within the usual hard limit of descriptors
BOTH_FILES = ["log_file_name=ups.log", "info_file_name=ups.txt"]
ENV = lw.environment()
STAMPED = re.compile(lw.STAMP_PATTERN + " (.*)")
SENDING = re.compile(r'Отправка комманды "(.*)"\.\.\.')
REPLY = re.compile(r'Получен ответ "(.*)"')


class Run:
    """One run: console lines with their arrival (s after start), the
    logged ones with their own stamps, wall and CPU time, peak memory."""

    def __init__(self, lines, wall, usage, max_rss_kib):
        self.lines, self.wall, self.max_rss_kib = lines, wall, max_rss_kib
        self.cpu_user, self.cpu_system = usage.ru_utime, usage.ru_stime
        self.logged = []  # (arrival, stamp in s, message)
        for arrival, text in lines:
            m = STAMPED.fullmatch(text)
            if m:
                d, mo, y, h, mi, s, milli = (int(g) for g in m.groups()[:7])
                stamp = datetime.datetime(2000 + y, mo, d, h, mi, s, milli * 1000)
                self.logged.append((arrival, stamp.timestamp(), m.group(8)))

    def first(self, prefix):
        return next(entry for entry in self.logged if entry[2].startswith(prefix))

    def last_arrival(self):
        return self.logged[-1][0]

    def exchanges(self):
        """Each command the program sent, its reply, and the time from the
        line that announces it to the line with its reply, by their stamps."""
        out, sending = [], None
        for _, stamp, message in self.logged:
            m = SENDING.fullmatch(message)
            if m:
                sending = (m.group(1), stamp)
                continue
            m = REPLY.fullmatch(message)
            if m and sending:
                out.append(dict(command=sending[0], reply=m.group(1), seconds=stamp - sending[1]))
                sending = None
        return out


class Program:
    """A copy of the binary in a scratch directory, where its files go."""

    def __init__(self, workdir):
        self.dir = workdir
        self.exe = lw.copy_program(workdir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def remove(self, *names):
        for name in names:
            if os.path.lexists(self.path(name)):
                os.unlink(self.path(name))

    def run(self, *args, measure_memory=False):
        command = lw.command_for(self.exe, *args)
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
        return Run(lines, wall, usage, rss)


class Ports:
    """The simulated ports of one run (rig.Rig as a context)."""

    def __init__(self, workdir):
        self.rig = rig.Rig(workdir)

    def __enter__(self):
        return self.rig

    def __exit__(self, *exc):
        self.rig.close()


def bare_exchanges(workdir, exchanges):
    """The line's own time: the same commands sent to a fresh simulated UPS
    by a client that waits for nothing but the reply's bytes. Seconds from
    writing each command to its reply's last byte (0 for no reply)."""
    sim = rig.Simulator(workdir, [])
    fd = os.open(sim.pty, os.O_RDWR | os.O_NOCTTY)
    try:
        times = []
        for exchange in exchanges:
            expected = len(exchange["reply"].encode("latin-1", "replace"))
            start = time.monotonic()
            os.write(fd, exchange["command"].encode("latin-1") + b"\r")
            got = b""
            while expected and len(got) <= expected and not got.endswith(b"\r"):
                ready, _, _ = select.select([fd], [], [], 5)
                if not ready:
                    raise RuntimeError("the simulator did not answer %r" % exchange["command"])
                got += os.read(fd, 256)
            times.append(time.monotonic() - start)
        return times
    finally:
        os.close(fd)
        sim.stop()


def log_block(count):
    """Activity log lines as the program writes them."""
    return b"".join(('15.12.26 10:%02d:%02d:%03d Попытка связи через "COM%d" ...\r\n'
                     % (i // 60 % 60, i % 60, i % 1000, i % 256 + 1)).encode()
                    for i in range(count))


def write_log(path, lines):
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + log_block(lines))


def work_run(workdir):
    """linewatcher use_port=COM3 beeper_off=true with both files, the UPS on
    COM3, both files absent at start."""
    program = Program(workdir)
    runs = []
    for _ in range(N):
        program.remove("ups.log", "ups.txt")
        with Ports(workdir) as ports:
            ups = ports.add_ups(3)
            run = program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES)
            commands = ups.commands()
        exchanges = run.exchanges()
        runs.append(dict(
            first_status=run.first("IPPON UPS на порту")[0],
            q1_sent=run.first('Отправка комманды "Q1"')[0],
            end_line=run.last_arrival(),
            after_end_line=run.wall - run.last_arrival(),
            lines_logged=len(run.logged),
            commands=commands,
            exchanges=exchanges,
            bare=bare_exchanges(workdir, exchanges)))
    return runs


def silent_port(workdir):
    """The same run with a silent port before the UPS, and without it."""
    program = Program(workdir)
    runs = []
    for _ in range(N):
        end = {}
        for silent in (True, False):
            program.remove("ups.log", "ups.txt")
            with Ports(workdir) as ports:
                if silent:
                    ports.add_ups(3, listed=False, options=["--silent"])
                ports.add_ups(1)
                run = program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES)
            end["with" if silent else "without"] = run.last_arrival()
        runs.append(end)
    return runs


def probing(workdir):
    """linewatcher beeper_off=true with no port at all: every COM name probed."""
    program = Program(workdir)
    runs = []
    for _ in range(N):
        with Ports(workdir):
            run = program.run("beeper_off=true")
        listed = run.first('Из реестра системы получены порты: ""')
        probed = run.first('Перебором получены порты: ""')
        runs.append(dict(pass_by_stamps=probed[1] - listed[1], end_line=run.last_arrival()))
    return runs


def full_log(workdir):
    """The work run with an activity log of 2048 lines at start, and the
    same run without the log; then the same saves made by a plain program."""
    program = Program(workdir)
    runs = []
    for _ in range(N):
        pair = {}
        for log in (True, False):
            program.remove("ups.log", "ups.log.tmp")
            write_log(program.path("ups.log"), FULL_LOG_LINES)
            with Ports(workdir) as ports:
                ports.add_ups(3)
                run = program.run("use_port=COM3", "beeper_off=true",
                                  *(["log_file_name=ups.log"] if log else []))
            pair["with" if log else "without"] = dict(
                end_line=run.last_arrival(), cpu_user=run.cpu_user, cpu_system=run.cpu_system)
            if log:
                pair["calls"] = len(run.logged)
                pair["file_bytes"] = os.path.getsize(program.path("ups.log"))
        pair["plain_saves"] = plain_saves(program.path("saves.bin"), pair["calls"],
                                          pair["file_bytes"])
        runs.append(pair)
    program.remove("saves.bin", "saves.bin.tmp")
    return dict(lines_at_start=FULL_LOG_LINES, bytes_at_start=len(log_block(FULL_LOG_LINES)) + 3,
                runs=runs, write_log_alone=write_log_alone(workdir))


def write_log_alone(workdir):
    """WriteLog on a full log with no run around it: bench/write_log.cc
    logs WRITE_LOG_CALLS lines after an untimed first one. Per run: the
    calls, the process CPU and the wall seconds they took."""
    exe = os.path.join(workdir, "write_log_benchmark")
    shutil.copy2(os.path.join(BUILD, "bench", "write_log_benchmark"), exe)
    log = os.path.join(workdir, "ups.log")
    runs = []
    for _ in range(N):
        for name in (log, log + ".tmp"):
            if os.path.lexists(name):
                os.unlink(name)
        write_log(log, FULL_LOG_LINES)
        done = subprocess.run([exe, str(WRITE_LOG_CALLS)], cwd=workdir, env=ENV, check=True,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        cpu, wall = (int(x) / 1e6 for x in done.stderr.split())
        runs.append(dict(calls=WRITE_LOG_CALLS, cpu=cpu, wall=wall))
    os.unlink(exe)
    return runs


def plain_saves(path, calls, size):
    """The program's way of saving, done by a plain program: each time the
    whole file to a temporary name, fsync, rename over the file, fsync of
    the directory. Seconds for all of them: wall, user and system CPU."""
    data = os.urandom(size)
    before = resource.getrusage(resource.RUSAGE_SELF)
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
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_SELF)
    return dict(wall=wall, cpu_user=after.ru_utime - before.ru_utime,
                cpu_system=after.ru_stime - before.ru_stime)


def large_log(workdir):
    """A run with no port and an activity log of 1 GiB at start, and one
    with a 2048-line log: peak memory and the time to the first log line."""
    program = Program(workdir)
    sources = {"large": program.path("one-gib.log"), "one line": program.path("one-line.log"),
               "small": program.path("small.log")}
    results = {}
    try:
        block = log_block(16384)
        with open(sources["large"], "wb") as f:
            f.write(b"\xef\xbb\xbf")
            while f.tell() < LARGE_LOG_BYTES:
                f.write(block)
            os.fsync(f.fileno())
        with open(sources["one line"], "wb") as f:  # no line break at all
            f.write(b"\xef\xbb\xbf")
            while f.tell() < LARGE_LOG_BYTES:
                f.write(b"x" * (1 << 24))
            os.fsync(f.fileno())
        write_log(sources["small"], FULL_LOG_LINES)
        for name, source in sources.items():
            runs = []
            for _ in range(N):
                # The run replaces ups.log; a second link keeps the original.
                program.remove("ups.log", "ups.log.tmp", "ups.log.lock")
                os.link(source, program.path("ups.log"))
                with Ports(workdir):
                    run = program.run("use_port=COM9", "beeper_off=true",
                                      "log_file_name=ups.log", measure_memory=True)
                runs.append(dict(peak_memory_kib=run.max_rss_kib, first_line=run.logged[0][0]))
            results[name] = dict(file_bytes=os.path.getsize(source), runs=runs)
    finally:
        program.remove("one-gib.log", "one-line.log", "small.log", "ups.log", "ups.log.tmp",
                       "ups.log.lock")
    return results


# A process that holds `count` descriptors of /dev/null open until its
# standard input closes: a busy server's worth, over a few of them.
HOLDER = r"""
import os, resource, sys
count = int(sys.argv[1])
_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
held = [os.open("/dev/null", os.O_RDONLY) for _ in range(count)]
print(len(held), flush=True)
sys.stdin.read()
"""


class HeldDescriptors:
    """HELD_DESCRIPTORS descriptors held by HOLDER_PROCESSES other
    processes, for as long as the context lasts."""

    def __enter__(self):
        each = HELD_DESCRIPTORS // HOLDER_PROCESSES
        self.procs = [subprocess.Popen([sys.executable, "-c", HOLDER, str(each)],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                      for _ in range(HOLDER_PROCESSES)]
        self.count = sum(int(proc.stdout.readline()) for proc in self.procs)
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.stdin.close()
            proc.wait()
            proc.stdout.close()


def machine_now():
    return dict(load=", ".join(open("/proc/loadavg").read().split()[:3]),
                date=datetime.datetime.now().strftime("%Y-%m-%d %H:%M"))


def pairs_with_and_without(program, workdir, holding, note):
    """N pairs of work runs, one while `holding()` (a context manager) holds
    descriptors elsewhere and one without: start to the first decoded
    status line and the CPU time of each; note(pair, holder, run) adds what
    the held run shows."""
    runs = []
    for _ in range(N):
        pair = {}
        for held in (True, False):
            program.remove("ups.log", "ups.txt")
            with Ports(workdir) as ports:
                ports.add_ups(3)
                if held:
                    with holding() as holder:
                        run = program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES)
                    note(pair, holder, run)
                else:
                    run = program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES)
            key = "with" if held else "without"
            pair[key] = run.first("IPPON UPS на порту")[0]
            pair["cpu_" + key] = run.cpu_user + run.cpu_system
        runs.append(pair)
    return runs


def held_descriptors(workdir):
    """The work run with other processes holding HELD_DESCRIPTORS
    descriptors, and the same run without them: start to the first
    decoded status line, and the CPU time of the whole run."""
    program = Program(workdir)
    started = machine_now()

    def note(pair, descriptors, run):
        pair["descriptors"] = descriptors.count
    return dict(started=started, runs=pairs_with_and_without(program, workdir, HeldDescriptors, note))


MILLION_DESCRIPTORS = 1000000
ORDINARY_HOLDERS = 50
DEEP_LEVELS = 2000


def crowd_note(pair, crowd, run):
    """What a run held among a descriptor_crowd.Crowd shows of it."""
    pair["descriptors"] = crowd.count
    pair["processes"] = len(crowd.procs)
    pair["cut_short"] = any("прерван" in text for _, _, text in run.logged)


def deep_directory(parent):
    """A directory DEEP_LEVELS levels below `parent`, that anyone may open."""
    path = parent
    for _ in range(DEEP_LEVELS):  # level by level: too deep for os.makedirs
        path = os.path.join(path, "d")
        os.mkdir(path)
        os.chmod(path, 0o755)
    return path


def remove_deep_directory(parent):
    """Level by level from the bottom: too deep for a recursive removal."""
    path = parent
    while os.path.isdir(os.path.join(path, "d")):
        path = os.path.join(path, "d")
    while path != os.path.dirname(parent):
        os.rmdir(path)
        path = os.path.dirname(path)


def million_descriptors(workdir):
    """The work run while ordinary users' processes hold a million
    descriptors (of pseudo-terminals, and of a directory 2,000 levels
    deep), and the same run without them: start to the first decoded
    status line, the run's CPU time, and whether its look through them
    ran out of time."""
    program = Program(workdir)
    outside = tempfile.mkdtemp(prefix="benchmark-deep-")
    os.chmod(outside, 0o755)
    started = machine_now()
    results = {}
    try:
        deep = deep_directory(outside)
        for kind in ("pty", "deep"):
            results[kind] = pairs_with_and_without(
                program, workdir,
                lambda: descriptor_crowd.Crowd(MILLION_DESCRIPTORS, ORDINARY_HOLDERS, kind, deep),
                crowd_note)
    finally:
        remove_deep_directory(outside)
        program.remove("ups.log", "ups.txt", "ups.log.lock")
    return dict(started=started, deep_levels=DEEP_LEVELS, **results)


OUTSIDERS_DESCRIPTORS = 400000
OUTSIDERS_PROCESSES = 2


def outsiders_descriptors(workdir):
    """The work run while two processes of a user outside the port's
    group hold 400,000 descriptors of /dev/null, and the same run without
    them: start to the first decoded status line, the run's CPU time, and
    whether its look through them ran out of time."""
    program = Program(workdir)
    started = machine_now()
    try:
        runs = pairs_with_and_without(
            program, workdir,
            lambda: descriptor_crowd.Crowd(OUTSIDERS_DESCRIPTORS, OUTSIDERS_PROCESSES), crowd_note)
    finally:
        program.remove("ups.log", "ups.txt", "ups.log.lock")
    return dict(started=started, runs=runs)


def status_page(workdir):
    """The status page with a full week of history: CPU and wall time per
    save, saves alone (bench/status_page.cc); then a work run that reads
    and saves it, with the run's peak memory and the page's size, beside
    the same run without the page."""
    program = Program(workdir)
    week = week_page.page_of(week_page.simulated_week(int(time.time())))
    exe = os.path.join(workdir, "status_page_benchmark")
    shutil.copy2(os.path.join(BUILD, "bench", "status_page_benchmark"), exe)
    alone, runs = [], []
    try:
        for _ in range(N):
            program.remove("ups.html", "ups.html.tmp")
            with open(program.path("ups.html"), "wb") as f:
                f.write(week)
            done = subprocess.run([exe, str(PAGE_SAVES)], cwd=workdir, env=ENV, check=True,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
            cpu, wall, size = (int(x) for x in done.stderr.split())
            alone.append(dict(saves=PAGE_SAVES, cpu=cpu / 1e6, wall=wall / 1e6, page_bytes=size))
        for _ in range(N):
            pair = {}
            for page in (True, False):
                program.remove("ups.log", "ups.txt", "ups.html", "ups.html.tmp")
                with open(program.path("ups.html"), "wb") as f:
                    f.write(week)
                with Ports(workdir) as ports:
                    ports.add_ups(3)
                    run = program.run("use_port=COM3", "beeper_off=true", *BOTH_FILES,
                                      *(["html_file_name=ups.html"] if page else []),
                                      measure_memory=True)
                pair["with" if page else "without"] = dict(
                    peak_memory_kib=run.max_rss_kib, cpu_user=run.cpu_user,
                    cpu_system=run.cpu_system)
                if page:
                    pair["page_bytes"] = os.path.getsize(program.path("ups.html"))
                    pair["entries"] = len(week_page.history_of(open(program.path("ups.html"),
                                                                    "rb").read()))
            runs.append(pair)
    finally:
        os.unlink(exe)
        program.remove("ups.log", "ups.txt", "ups.html", "ups.html.tmp", "ups.log.lock")
    return dict(entries_at_start=week_page.WEEK_ENTRIES, bytes_at_start=len(week), alone=alone,
                runs=runs)


def machine():
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo")
                if l.startswith("model name")), platform.processor())
    mem_kib = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal"))
    fs = subprocess.run(["df", "--output=fstype,source", ROOT], capture_output=True,
                        text=True).stdout.split("\n")[1].split()
    load = open("/proc/loadavg").read().split()[:3]
    return {"processors (nproc)": str(os.cpu_count()), "CPU": cpu,
            "memory": "%.1f GiB" % (mem_kib / 2**20), "kernel": platform.release(),
            "file system of the scratch directory": "%s on %s" % (fs[0], fs[1]),
            "load average at start (1, 5, 15 min)": ", ".join(load),
            "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
            "command": "`tools/benchmark`"}


def main():
    if len(sys.argv) < 2:
        raise SystemExit("usage: benchmark.py OUTPUT.json [STEP...]")
    rig.check_sandbox()
    chosen = sys.argv[2:]
    if chosen:
        with open(sys.argv[1]) as f:
            figures = json.load(f)
    else:
        figures = dict(machine=machine(), runs_per_figure=N)
    disk = tempfile.mkdtemp(prefix="benchmark-", dir=os.path.join(ROOT, "build"))
    memory = tempfile.mkdtemp(prefix="benchmark-", dir="/dev/shm")  # the sandbox's tmpfs
    try:
        steps = [("work_run", work_run, disk), ("work_run_tmpfs", work_run, memory),
                 ("silent_port", silent_port, disk), ("probing", probing, disk),
                 ("full_log", full_log, disk), ("large_log", large_log, disk),
                 ("held_descriptors", held_descriptors, disk),
                 ("million_descriptors", million_descriptors, disk),
                 ("outsiders_descriptors", outsiders_descriptors, disk),
                 ("status_page", status_page, disk)]
        unknown = set(chosen) - {name for name, _, _ in steps}
        if unknown:
            raise SystemExit("no step is called: %s" % ", ".join(sorted(unknown)))
        for name, step, workdir in steps:
            if chosen and name not in chosen:
                continue
            print("== %s" % name, flush=True)
            figures[name] = step(workdir)
            if chosen and isinstance(figures[name], dict):
                # Measured apart from the rest: when, and how busy the machine was.
                now = machine()
                figures[name]["measured"] = {key: now[key] for key in
                                             ("date", "load average at start (1, 5, 15 min)")}
    finally:
        shutil.rmtree(disk, ignore_errors=True)
        shutil.rmtree(memory, ignore_errors=True)
    with open(sys.argv[1], "w") as f:
        json.dump(figures, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
