"""The status page in a real browser: headless Chromium, with no network,
renders a page whose history holds a simulated week (a prefilled block,
then real runs against the simulator, one of them on battery). The
rendered DOM shows the state, the values and a point for each number in
each chart, with a line broken wherever no number stands or two runs lie
far apart (and a point alone marked); the browser's console reports no
content-security-policy violation; the screenshot is left in the build directory for a person to
look at (build/native/status-page.png)."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from ups_case import UpsCase
from week_page import SPACING, WEEK_ENTRIES, history_of, page_of, simulated_week

BROWSER = "chromium"
REAL_RUNS = 3
SCREENSHOT = os.path.join(os.environ.get("LW_NATIVE_BUILD_DIR", "."), "status-page.png")
# Each chart's series, by where their fields stand in the reply.
CHARTS = [("Напряжение на входе и на выходе", [(1, 5), (13, 5)]), ("Напряжение батареи", [(28, 4)]),
          ("Нагрузка", [(19, 3)]), ("Частота на выходе", [(23, 4)]), ("Температура", [(33, 4)])]


def is_number(field):
    return re.fullmatch(r"-?(\d+\.?\d*|\.\d+)", field) is not None


def lines_of(runs, at, width):
    """The lengths of the lines a chart draws for one field, in time order:
    a line breaks where a run has no number there (no UPS, or "--.-") and
    where two runs lie more than three times their usual spacing apart
    (the median distance)."""
    runs = sorted(runs, key=lambda run: run[0])
    distances = sorted(b[0] - a[0] for a, b in zip(runs, runs[1:]) if b[0] > a[0])
    spacing = distances[len(distances) // 2]
    lines = []
    for i, (t, reply) in enumerate(runs):
        if not (reply and is_number(reply[at:at + width])):
            continue
        joined = (lines and i > 0 and runs[i - 1][1] and is_number(runs[i - 1][1][at:at + width])
                  and t - runs[i - 1][0] <= 3 * spacing)
        if joined:
            lines[-1] += 1
        else:
            lines.append(1)
    return lines


class BrowserTest(UpsCase):
    def browser(self, *args):
        """Headless Chromium on the page, in a network namespace of its own
        (nothing to reach) with a throwaway profile; answers (stdout, log)."""
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.dir)
        try:
            run = subprocess.run(
                ["unshare", "--net", BROWSER, "--headless", "--no-sandbox", "--disable-gpu",
                 "--no-first-run", "--user-data-dir=" + profile, "--enable-logging=stderr",
                 "--v=0", "--hide-scrollbars", *args, "file://" + self.path("ups.html")],
                capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace")[-2000:])
        return run.stdout.decode("utf-8"), run.stderr.decode("utf-8", "replace")

    def run_on(self, bits):
        self.fresh_rig()
        self.rig.add_ups(3, options=["--bits", bits])
        self.rig.start()
        self.work("use_port=COM3", "beeper_off=true", "html_file_name=ups.html")

    def test_a_week_renders_under_its_own_policy(self):
        self.assertTrue(shutil.which(BROWSER), "tools/install-deps installs chromium")
        # With the real runs, a full week: the oldest of it makes room for none.
        week = simulated_week(int(time.time()) - REAL_RUNS * SPACING, WEEK_ENTRIES - REAL_RUNS)
        self.write("ups.html", page_of(week))
        for bits in ("10001000", "00001000", "00001000"):
            self.run_on(bits)
        runs = history_of(self.read("ups.html"))
        self.assertEqual(len(runs), len(week) + REAL_RUNS)
        self.assertEqual(runs[:len(week)], week)

        dom, log = self.browser("--dump-dom")
        self.assertNotRegex(log, r"(?i)content.security.policy")
        self.assertIn("<h1>Питание от сети</h1>", dom)
        self.assertRegex(dom, r"<th>I/P voltage</th><td>[^<]*</td><td class=\"value\">220\.5 V</td>")
        self.assertRegex(dom, r"<th>Utility</th><td>0=Normal</td>")
        charts = re.findall(r"<svg.*?</svg>", dom, re.S)
        self.assertEqual(len(charts), len(CHARTS))
        for svg, (title, fields) in zip(charts, CHARTS):
            self.assertIn(">%s</text>" % title, svg)
            paths = re.findall(r'<path class="line (s\d)" d="([^"]*)"', svg)
            self.assertEqual(len(paths), len(fields), title)
            for (series, d), (at, width) in zip(paths, fields):
                lines = lines_of(runs, at, width)
                # A point for each number; a gap bridged would lose an M.
                self.assertEqual(len(re.findall(r"[ML]", d)), sum(lines), title)
                self.assertEqual(d.count("M"), len(lines), title)
                self.assertEqual(svg.count('<circle class="point %s"' % series),
                                 lines.count(1), title)
            # The night on battery and the last runs' first are shaded.
            self.assertEqual(svg.count('class="battery"'), 2, title)

        self.browser("--screenshot=" + SCREENSHOT, "--window-size=1000,2300")
        with open(SCREENSHOT, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")



if __name__ == "__main__":
    unittest.main()
