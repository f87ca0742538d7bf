"""The status page in a real browser: headless Chromium, with no network,
renders a page whose history holds a simulated week (a prefilled block,
then real runs against the simulator, one of them on battery). The
rendered DOM shows the state, the values and a point for each number in
each chart, with a line broken wherever no number stands or two runs lie
far apart (and a point alone marked); the browser's console reports no
content-security-policy violation. Laid out on a desktop (1280 px) and on
a phone (390 px, as Chromium emulates one), nothing is wider than the
screen or stands out of the page's column, and no text in the charts is
smaller than 11 CSS px. The screenshots are left in the build directory
for a person to look at (build/native/status-page.png and
status-page-phone.png)."""
import json
import os
import re
import shutil
import time
import unittest

from devtools import BROWSER, Browser
from ups_case import UpsCase
from week_page import SPACING, WEEK_ENTRIES, history_of, page_of, simulated_week

REAL_RUNS = 3
BUILD_DIR = os.environ.get("LW_NATIVE_BUILD_DIR", ".")
# (name, width, height, device scale, mobile, screenshot): the phone is one
# of 390 x 844 CSS px at three device pixels to one, as Chromium emulates
# it. Both screenshots are taken at one device pixel to the CSS pixel, so
# that they compare side by side.
SCREENS = [("desktop", 1280, 900, 1, False, os.path.join(BUILD_DIR, "status-page.png")),
           ("phone", 390, 844, 3, True, os.path.join(BUILD_DIR, "status-page-phone.png"))]
LONG_PORT = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
# The smallest text the charts may show, in CSS pixels.
SMALLEST_CHART_TEXT = 11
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
    maxDiff = None

    # What the page looks like laid out: the width of the document; each box that lies outside the body's content (beyond
    # half a pixel); the smallest text shown in the charts, its size times
    # the scale its element is drawn at.
    LAYOUT = """JSON.stringify((() => {
      const body = document.body.getBoundingClientRect();
      const style = getComputedStyle(document.body);
      const left = body.left + parseFloat(style.paddingLeft);
      const right = body.right - parseFloat(style.paddingRight);
      const outside = [];
      for (const e of document.body.querySelectorAll("*")) {
        const r = e.getBoundingClientRect();
        if (r.width && (r.left < left - 0.5 || r.right > right + 0.5))
          outside.push(e.tagName + " " + e.textContent.slice(0, 40) + ": " + r.left + ".." + r.right);
      }
      let smallest = null;
      for (const e of document.querySelectorAll("figure.chart *")) {
        const shown = [...e.childNodes].some(n => n.nodeType === 3 && n.textContent.trim());
        const r = e.getBoundingClientRect();
        if (!shown || !(r.width && r.height)) continue;
        let scale = 1;
        if (e instanceof SVGGraphicsElement) {
          const m = e.getScreenCTM();
          scale = Math.min(Math.hypot(m.a, m.b), Math.hypot(m.c, m.d));
        }
        const size = parseFloat(getComputedStyle(e).fontSize) * scale;
        if (!smallest || size < smallest.size) smallest = {size: size, text: e.textContent};
      }
      return {scrollWidth: document.documentElement.scrollWidth, outside: outside, smallest: smallest,
              html: document.documentElement.outerHTML};
    })())"""

    def run_on(self, bits):
        self.fresh_rig()
        self.rig.ups_on_com3(bits)
        self.work("use_port=COM3", "beeper_off=true", "html_file_name=ups.html")

    def test_a_week_renders_under_its_own_policy(self):
        self.assertTrue(shutil.which(BROWSER), "tools/install-deps installs chromium")
        # With the real runs, a full week: the oldest of it makes room for none.
        week = simulated_week(int(time.time()) - REAL_RUNS * SPACING, WEEK_ENTRIES - REAL_RUNS)
        # One run among the last on a port with a long device path.
        self.write("ups.html", page_of(week, {len(week) - 5: LONG_PORT}))
        for bits in ("10001000", "00001000", "00001000"):
            self.run_on(bits)
        runs = history_of(self.read("ups.html"))
        self.assertEqual(len(runs), len(week) + REAL_RUNS)
        self.assertEqual(runs[:len(week)], week)

        layouts = {}
        with Browser(self.dir) as browser:
            for name, width, height, scale, mobile, screenshot in SCREENS:
                tab = browser.page("file://" + self.path("ups.html"), width, height, scale, mobile)
                layouts[name] = dict(json.loads(tab.evaluate(self.LAYOUT)), width=width)
                self.assertEqual(tab.screenshot(screenshot)[:8], b"\x89PNG\r\n\x1a\n")
        self.assertNotRegex(browser.log, r"(?i)content.security.policy")

        for name, layout in layouts.items():
            with self.subTest(screen=name):
                # The screen's width: a phone zoomed out to the page's
                # width would report that page width as its own.
                self.assertEqual(layout["scrollWidth"], layout["width"])
                self.assertEqual(layout["outside"], [])
                self.assertIsNotNone(layout["smallest"], "no text in the charts")
                self.assertGreaterEqual(layout["smallest"]["size"], SMALLEST_CHART_TEXT,
                                        layout["smallest"])
                self.check_dom(layout["html"], runs)

    def check_dom(self, dom, runs):
        self.assertIn("<h1>Питание от сети</h1>", dom)
        self.assertIn("<td>%s</td>" % LONG_PORT, dom)
        self.assertRegex(dom, r"<th>I/P voltage</th><td>[^<]*</td><td class=\"value\">220\.5 V</td>")
        self.assertRegex(dom, r"<th>Utility</th><td>0=Normal</td>")
        charts = re.findall(r"<figure class=\"chart\">.*?</figure>", dom, re.S)
        self.assertEqual(len(charts), len(CHARTS))
        for chart, (title, fields) in zip(charts, CHARTS):
            self.assertIn("<b>%s, " % title, chart)
            paths = re.findall(r'<path class="line (s\d)" d="([^"]*)"', chart)
            self.assertEqual(len(paths), len(fields), title)
            for (series, d), (at, width) in zip(paths, fields):
                lines = lines_of(runs, at, width)
                # A point for each number; a gap bridged would lose an M.
                self.assertEqual(len(re.findall(r"[ML]", d)), sum(lines), title)
                self.assertEqual(d.count("M"), len(lines), title)
                self.assertEqual(chart.count('<circle class="point %s"' % series),
                                 lines.count(1), title)
            # The night on battery and the last runs' first are shaded.
            self.assertEqual(chart.count('class="battery"'), 2, title)


if __name__ == "__main__":
    unittest.main()
