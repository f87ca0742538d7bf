"""Fills the tables of docs/performance.md from the figures that
tools/benchmark.py measured. The prose around them is written by hand and
left as it stands: each table sits between a line
"<!-- figures: NAME -->" and a line "<!-- /figures -->".

    python3 tools/benchmark_report.py FIGURES.json [docs/performance.md]

Every value shown is a median over the runs, with the lowest and highest
in brackets; the ratio is the median over its goal, so up to 1.00 meets it.
"""
import json
import os
import re
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BLOCK = re.compile(r"(<!-- figures: (\w+) -->\n).*?(<!-- /figures -->)", re.S)


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def fine_ms(seconds):  # for figures per call, well under a millisecond
    return "%.2f ms" % (seconds * 1000)


def times(value):
    return "%.2f" % value


def mib(kib):
    return "%.1f MiB" % (kib / 1024)


def spread(values, unit):
    """Median (lowest–highest)."""
    mid = statistics.median(values)
    if len(values) == 1:
        return unit(mid)
    return "%s (%s–%s)" % (unit(mid), unit(min(values)), unit(max(values)))


def median(values):
    return statistics.median(values)


class Table:
    """figure | measured | goal | ratio | met; a row without a goal shows
    dashes there."""

    def __init__(self):
        self.rows = []

    def add(self, figure, values, unit, goal=None, goal_text=None, below=False):
        """goal: the largest value that meets it (below: values must stay
        under it)."""
        cells = [figure, spread(values, unit) if isinstance(values, list) else values]
        if goal is None:
            cells += ["—", "—", "—"]
        else:
            mid = median(values)
            met = mid < goal if below else mid <= goal
            cells += [goal_text or ("%s %s" % ("<" if below else "≤", unit(goal))),
                      times(mid / goal), "yes" if met else "**no**"]
        self.rows.append(cells)

    def text(self):
        out = ["| figure | measured: median (lowest–highest) | goal | ratio | met |",
               "|---|---|---|---|---|"]
        return out + ["| %s |" % " | ".join(row) for row in self.rows]


def machine(f):
    rows = ["| | |", "|---|---|"] + ["| %s | %s |" % item for item in f["machine"].items()]
    rows.append("| runs per figure | %d |" % f["runs_per_figure"])
    return rows


def line_time(run):
    return sum(run["bare"])


def bare_q1(run):
    return next(t for e, t in zip(run["exchanges"], run["bare"]) if e["command"] == "Q1")


def work_run(f):
    t = Table()
    for key, label in (("work_run", ""), ("work_run_tmpfs", ", tmpfs")):
        runs = f[key]
        q1 = [bare_q1(r) for r in runs]
        goal_a = 1.7 * median(q1)
        t.add("(a) start to first decoded status line" + label,
              [r["first_status"] for r in runs], ms, goal_a,
              "≤ 1.7 × %s = %s" % (ms(median(q1)), ms(goal_a)))
        t.add("(b) start to the end line, over the line's time" + label,
              [r["end_line"] / line_time(r) for r in runs], times, 1.6)
    t.add("(c) one silent port before the UPS (run with it less run without)",
          [r["with"] - r["without"] for r in f["silent_port"]], ms, 0.2, below=True)
    return t.text()


def work_detail(f):
    disk, tmpfs = f["work_run"], f["work_run_tmpfs"]
    rows = ["| | on disk | on tmpfs |", "|---|---|---|"]

    def row(label, value, unit):
        rows.append("| %s | %s | %s |" % (label, spread([value(r) for r in disk], unit),
                                          spread([value(r) for r in tmpfs], unit)))

    rows.append("| commands the UPS received | %s | %s |" % (", ".join(disk[-1]["commands"]),
                                                              ", ".join(tmpfs[-1]["commands"])))
    row("lines logged", lambda r: r["lines_logged"], lambda v: "%d" % v)
    row("the line's time: the same exchanges by a bare client", line_time, ms)
    row("start to the end line", lambda r: r["end_line"], ms)
    row("start to the first command sent", lambda r: r["q1_sent"], ms)
    for i, exchange in enumerate(disk[-1]["exchanges"]):
        name = "exchange %d, \"%s\"" % (i + 1, exchange["command"])
        row(name + ": by the program's stamps", lambda r, i=i: r["exchanges"][i]["seconds"], ms)
        row(name + ": by a bare client", lambda r, i=i: r["bare"][i], ms)
        row(name + ": the exchange's own waiting (stamps less bare)",
            lambda r, i=i: r["exchanges"][i]["seconds"] - r["bare"][i], ms)
    row("start to the end line, outside the exchanges",
        lambda r: r["end_line"] - sum(e["seconds"] for e in r["exchanges"]), ms)
    row("end line to exit (the closing pause)", lambda r: r["after_end_line"], ms)
    return rows


def probing(f):
    runs = f["probing"]
    t = Table()
    t.add("probing pass, from the lines' stamps", [r["pass_by_stamps"] for r in runs], ms,
          0.05, below=True)
    t.add("start to the end line", [r["end_line"] for r in runs], ms)
    return t.text()


def cpu(run):
    return run["cpu_user"] + run["cpu_system"]


def full_log(f):
    log = f["full_log"]
    runs = log["runs"]
    calls = [r["calls"] for r in runs]
    cost = [r["with"]["end_line"] - r["without"]["end_line"] for r in runs]
    t = Table()
    t.add("log at start", "%d lines, %d bytes" % (log["lines_at_start"], log["bytes_at_start"]),
          None)
    t.add("WriteLog calls in the run", calls, lambda v: "%d" % v)
    t.add("file size at the end", [r["file_bytes"] for r in runs], lambda v: "%d bytes" % v)
    t.add("start to the end line, with the log", [r["with"]["end_line"] for r in runs], ms)
    t.add("start to the end line, without it", [r["without"]["end_line"] for r in runs], ms)
    t.add("the run's logging cost (with the log less without)", cost, ms)
    alone = log["write_log_alone"]
    t.add("CPU time per WriteLog call, WriteLog alone (%d calls)" % alone[0]["calls"],
          [r["cpu"] / r["calls"] for r in alone], fine_ms, 0.0005, below=True)
    t.add("wall time per WriteLog call, WriteLog alone",
          [r["wall"] / r["calls"] for r in alone], fine_ms)
    t.add("CPU time per WriteLog call in the runs (user + system, with less without, over the "
          "calls)", [(cpu(r["with"]) - cpu(r["without"])) / r["calls"] for r in runs], fine_ms)
    t.add("of it user time (the rest is system time)",
          [(r["with"]["cpu_user"] - r["without"]["cpu_user"]) / r["calls"] for r in runs], fine_ms)
    t.add("the same saves by a plain program (temp file, fsync, rename, directory fsync)",
          [r["plain_saves"]["wall"] for r in runs], ms)
    t.add("the plain program's system CPU time per save",
          [r["plain_saves"]["cpu_system"] / r["calls"] for r in runs], fine_ms)
    t.add("logging cost over the plain program's saves",
          [c / r["plain_saves"]["wall"] for c, r in zip(cost, runs)], lambda v: "%.2f ×" % v, 5,
          "< 5 ×", below=True)
    return t.text()


def large_log(f):
    t = Table()
    for name in ("large", "one line", "small"):
        r = f["large_log"].get(name)
        if r is None:
            continue
        size = r["file_bytes"]
        size = "%.2f GiB" % (size / 2**30) if size >= 2**30 else "%d KiB" % (size // 1024)
        # Whatever its shape, loading keeps at most the last 8 MiB of a log.
        goal = 32 if name == "one line" else 16
        if name == "one line":
            size += " of one line without a break"
        t.add("peak memory, %s log" % size, [x["peak_memory_kib"] for x in r["runs"]], mib,
              goal * 1024, "< %d MiB" % goal, below=True)
        t.add("start to first log line, %s log" % size, [x["first_line"] for x in r["runs"]],
              ms, 1.0, "< 1 s", below=True)
    return t.text()


def held_descriptors(f):
    held = f["held_descriptors"]
    runs = held["runs"]
    t = Table()
    t.add("measured", "%s, load average at start %s" % (held["started"]["date"],
                                                         held["started"]["load"]), None)
    t.add("descriptors held by other processes", [r["descriptors"] for r in runs],
          lambda v: "%d" % v)
    t.add("start to first decoded status line, without them", [r["without"] for r in runs], ms)
    t.add("start to first decoded status line, with them", [r["with"] for r in runs], ms)
    t.add("with them over without, pair by pair", [r["with"] / r["without"] for r in runs],
          times, 2)
    t.add("the run's CPU time (user + system), without them", [r["cpu_without"] for r in runs],
          ms)
    t.add("the run's CPU time, with them less without, pair by pair",
          [r["cpu_with"] - r["cpu_without"] for r in runs], ms)
    return t.text()


def crowd_rows(t, runs, what, goal):
    """The rows of the pairs run while processes of another user held
    descriptors of `what`; goal: most `with` over `without`."""
    t.add("descriptors of %s held by %d processes of another user" % (
        what, max(r["processes"] for r in runs)), [r["descriptors"] for r in runs],
          lambda v: "%d" % v)
    t.add("start to first decoded status line, without them", [r["without"] for r in runs], ms)
    t.add("start to first decoded status line, with them", [r["with"] for r in runs], ms)
    t.add("with them over without, pair by pair", [r["with"] / r["without"] for r in runs],
          times, goal)
    t.add("the run's CPU time, with them less without, pair by pair",
          [r["cpu_with"] - r["cpu_without"] for r in runs], ms)
    t.add("runs whose look through them ran out of time",
          "%d of %d" % (sum(r["cut_short"] for r in runs), len(runs)), None)


def million_descriptors(f):
    held = f["million_descriptors"]
    t = Table()
    t.add("measured", "%s, load average at start %s" % (held["started"]["date"],
                                                         held["started"]["load"]), None)
    for kind, what in (("pty", "pseudo-terminals"),
                       ("deep", "a directory %d levels deep" % held["deep_levels"])):
        crowd_rows(t, held[kind], what, 3)
    return t.text()


def outsiders_descriptors(f):
    held = f["outsiders_descriptors"]
    t = Table()
    t.add("measured", "%s, load average at start %s" % (held["started"]["date"],
                                                         held["started"]["load"]), None)
    crowd_rows(t, held["runs"], "/dev/null", 1.2)
    return t.text()


def status_page(f):
    page = f["status_page"]
    alone, runs = page["alone"], page["runs"]
    t = Table()
    if "measured" in page:
        t.add("measured apart from the rest", "%s, load %s" % (
            page["measured"]["date"], page["measured"]["load average at start (1, 5, 15 min)"]),
          None)
    t.add("page at start", "%d entries, %d bytes" % (page["entries_at_start"],
                                                      page["bytes_at_start"]), None)
    t.add("CPU time per save, saves alone (%d saves)" % alone[0]["saves"],
          [r["cpu"] / r["saves"] for r in alone], ms, 0.020, below=True)
    t.add("wall time per save, saves alone", [r["wall"] / r["saves"] for r in alone], ms)
    t.add("page size after the run", [r["page_bytes"] for r in runs],
          lambda v: "%d KiB" % (v // 1024), 1 << 20, "< 1 MiB", below=True)
    t.add("entries after the run", [r["entries"] for r in runs], lambda v: "%d" % v)
    t.add("peak memory of the work run with the page",
          [r["with"]["peak_memory_kib"] for r in runs], mib, 16 * 1024, "< 16 MiB", below=True)
    t.add("peak memory of the same run without it",
          [r["without"]["peak_memory_kib"] for r in runs], mib)
    t.add("CPU time of the run, with the page less without (three saves)",
          [cpu(r["with"]) - cpu(r["without"]) for r in runs], ms)
    return t.text()


TABLES = dict(machine=machine, work_run=work_run, work_detail=work_detail, probing=probing,
              full_log=full_log, large_log=large_log, held_descriptors=held_descriptors,
              million_descriptors=million_descriptors,
              outsiders_descriptors=outsiders_descriptors, status_page=status_page)


def fill(text, figures):
    seen = set()

    def replace(m):
        name = m.group(2)
        if name not in TABLES:
            raise SystemExit("performance.md: no table is called %r" % name)
        seen.add(name)
        return m.group(1) + "\n".join(TABLES[name](figures)) + "\n" + m.group(3)

    text = BLOCK.sub(replace, text)
    missing = set(TABLES) - seen
    if missing:
        raise SystemExit("performance.md has no place for: %s" % ", ".join(sorted(missing)))
    return text


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit("usage: benchmark_report.py FIGURES.json [performance.md]")
    doc = sys.argv[2] if len(sys.argv) == 3 else os.path.join(ROOT, "docs", "performance.md")
    with open(sys.argv[1]) as f:
        figures = json.load(f)
    with open(doc) as f:
        text = fill(f.read(), figures)  # before the file is opened for writing: a failure keeps it
    with open(doc, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
