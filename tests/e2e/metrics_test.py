"""The metrics file end to end: the bytes the program writes (the same on
both builds), what promtool makes of them, and what a node exporter's
textfile collector serves from them. The exporter listens on loopback
only and is stopped by the test."""
import math
import os
import re
import socket
import subprocess
import time
import unittest
import urllib.request

import lw
from ups_case import UpsCase

EXPORTER = "prometheus-node-exporter"
TIMESTAMP = re.compile(
    rb"^(linewatcher_last_(?:run|status)_timestamp_seconds(?:\{[^}]*\})?) (\d+)$", re.M)
FLAGS = ["utility_fail", "battery_low", "avr_active", "ups_failed", "line_interactive",
         "test_in_progress", "shutdown_active", "beeper_on"]


def gauge(name, help_text, samples):
    return "# HELP %s %s\n# TYPE %s gauge\n" % (name, help_text, name) + "".join(
        "%s%s %s\n" % (name, labels, value) for labels, value in samples)


def expected_file(port=None, bits=None):
    """The file for the simulator's default fields, timestamps as T."""
    text = gauge("linewatcher_ups_found",
                 "1 when this run of linewatcher accepted a status reply from a UPS, else 0.",
                 [("", "1" if port else "0")])
    text += gauge("linewatcher_last_run_timestamp_seconds",
                  "When the last run of linewatcher wrote this file, in Unix time.", [("", "T")])
    if not port:
        return text.encode()
    p = '{port="%s"}' % port
    text += gauge("linewatcher_last_status_timestamp_seconds",
                  "When the UPS status reply below came, in Unix time.", [(p, "T")])
    for name, what, value in [
            ("ups_input_voltage_volts", "Input voltage", "220.5"),
            ("ups_input_fault_voltage_volts", "Input fault voltage", "0"),
            ("ups_output_voltage_volts", "Output voltage", "220.5"),
            ("ups_output_load_ratio", "Output load", "0.12"),
            ("ups_output_frequency_hertz", "Output frequency", "50"),
            ("ups_battery_voltage_volts", "Battery voltage", "13.6"),
            ("ups_temperature_celsius", "Temperature", "30")]:
        help_text = what + " of the UPS" + (" as a share of its rated load." if "load" in name
                                            else ".")
        text += gauge(name, help_text, [(p, value)])
    text += gauge("ups_status_flag", 'Status bits of the UPS: 1 when the bit is "1", else 0.',
                  [('{port="%s",flag="%s"}' % (port, flag), bit) for flag, bit in zip(FLAGS, bits)])
    return text.encode()


def timestamps(data):
    """The file with its timestamps as T, and the timestamps by metric."""
    found = {m.group(1).split(b"{")[0].decode(): int(m.group(2)) for m in TIMESTAMP.finditer(data)}
    return TIMESTAMP.sub(rb"\1 T", data), found


def parse_exposition(text):
    """Samples as {(name, sorted labels): value}."""
    samples = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        m = re.match(r'^(\w+)(?:\{(.*)\})? (\S+)$', line)
        labels = tuple(sorted(re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(2) or "")))
        samples[(m.group(1), labels)] = float(m.group(3))
    return samples


class Exporter:
    """prometheus-node-exporter with only its textfile collector, on a free
    loopback port."""

    def __init__(self, directory, log_path):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(
            [EXPORTER, "--web.listen-address=127.0.0.1:%d" % self.port,
             "--collector.disable-defaults", "--collector.textfile",
             "--collector.textfile.directory=" + directory, "--web.disable-exporter-metrics"],
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        # No proxy from the environment: nothing but loopback is contacted.
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def scrape(self):
        url = "http://127.0.0.1:%d/metrics" % self.port
        deadline = time.monotonic() + 20
        while True:
            try:
                with self.opener.open(url, timeout=5) as response:
                    return response.read().decode()
            except OSError:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise
                time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.log.close()


class MetricsTest(UpsCase):
    def promtool_check(self, data):
        check = subprocess.run(["promtool", "check", "metrics"], input=data, capture_output=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def run_with_metrics(self, port):
        """A work run on `port` that writes ups.prom: the file, the file with
        its timestamps masked, its timestamps, and the run's bounds in Unix
        seconds."""
        before = math.floor(time.time())
        self.work("use_port=" + port, "beeper_off=true", "metrics_file_name=ups.prom")
        after = math.ceil(time.time())
        data = self.read("ups.prom")
        masked, times = timestamps(data)
        self.promtool_check(data)
        return masked, times, before, after

    def test_run_with_a_ups_serves_its_last_status(self):
        # On mains failure with the beeper sounding; the run silences it.
        self.rig.ups_on_com3("10001001")
        masked, times, before, after = self.run_with_metrics("COM3")
        self.assertEqual(masked, expected_file("COM3", "10001000"))
        status, run = (times["linewatcher_last_status_timestamp_seconds"],
                       times["linewatcher_last_run_timestamp_seconds"])
        self.assertTrue(before <= status <= run <= after, (before, status, run, after))
        self.assertFalse(os.path.exists(self.path("ups.prom.tmp")))

        # The collector reads the program's directory, where only *.prom counts.
        exporter = Exporter(self.dir, self.path("exporter.log"))
        try:
            samples = parse_exposition(exporter.scrape())
        finally:
            exporter.stop()
        port = (("port", "COM3"),)
        expected = {
            ("node_textfile_scrape_error", ()): 0,
            ("linewatcher_ups_found", ()): 1,
            ("linewatcher_last_run_timestamp_seconds", ()): run,
            ("linewatcher_last_status_timestamp_seconds", port): status,
            ("ups_input_voltage_volts", port): 220.5,
            ("ups_input_fault_voltage_volts", port): 0,
            ("ups_output_voltage_volts", port): 220.5,
            ("ups_output_load_ratio", port): 0.12,
            ("ups_output_frequency_hertz", port): 50,
            ("ups_battery_voltage_volts", port): 13.6,
            ("ups_temperature_celsius", port): 30,
        }
        for flag, bit in zip(FLAGS, "10001000"):
            expected[("ups_status_flag", (("flag", flag),) + port)] = int(bit)
        served = {key: value for key, value in samples.items() if key in expected}
        self.assertEqual(served, expected)

    def test_run_without_a_ups_writes_the_two_run_metrics(self):
        self.rig.start()
        masked, times, before, after = self.run_with_metrics("COM9")
        self.assertEqual(masked, expected_file())
        self.assertTrue(before <= times["linewatcher_last_run_timestamp_seconds"] <= after)


if __name__ == "__main__":
    unittest.main()
