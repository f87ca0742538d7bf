"""power_off=<minutes> end to end. Under Wine, InitiateSystemShutdownExW and
AbortSystemShutdownW do nothing and return success; Wine's relay trace,
limited to these two calls (RelayInclude in the prefix's
HKCU\\Software\\Wine\\Debug), shows each call and its arguments. On Linux
the option only says that it is for Windows."""
import re
import subprocess
import unittest

import lw
from ups_case import UpsCase

SCHEDULE = "InitiateSystemShutdownExW"
CANCEL = "AbortSystemShutdownW"
DEBUG_KEY = r"HKCU\Software\Wine\Debug"
# SHTDN_REASON_MAJOR_POWER | SHTDN_REASON_MINOR_ENVIRONMENT | SHTDN_REASON_FLAG_PLANNED
POWER_REASON = 0x00060000 | 0x0000000C | 0x80000000
CALL = re.compile(r"Call advapi32\.(\w+)\((.*)\) ret=")
# The UPS of each state, each on its own port.
MAINS, BATTERY, LOW, SELF_TEST = 1, 2, 3, 4


def wine_reg(*args):
    return subprocess.run([lw.EMULATOR, "reg", *args], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


@unittest.skipUnless(lw.WINDOWS, "the Windows program")
class WinePowerOffTest(UpsCase):
    def setUp(self):
        super().setUp()
        for com, bits in ((MAINS, "00001000"), (BATTERY, "10001000"), (LOW, "11001000"),
                          (SELF_TEST, "10001100")):
            self.rig.add_ups(com, options=["--bits", bits])
        self.rig.start()
        self.assertEqual(wine_reg("add", DEBUG_KEY, "/v", "RelayInclude", "/t", "REG_SZ", "/d",
                                  "advapi32.%s;advapi32.%s" % (SCHEDULE, CANCEL), "/f").returncode, 0)
        self.addCleanup(wine_reg, "delete", DEBUG_KEY, "/v", "RelayInclude", "/f")

    def calls(self, com, minutes="5"):
        """A work run against the UPS on COM<com>: the two calls it made,
        as (name, arguments), and its log's messages."""
        run = self.run_program("log_file_name=ups.log", "use_port=COM%d" % com,
                               "beeper_off=true", "power_off=" + minutes,
                               env={"LW_WINEDEBUG": "-all,+relay"})
        self.assertEqual(run.code, 0, run.stderr)
        calls = [(m.group(1), m.group(2)) for m in
                 map(CALL.search, run.stderr.decode("utf-8", "replace").splitlines()) if m]
        messages = [line[3:] for line in run.lines()[3:-1]]
        return calls, messages

    def assert_schedule(self, call, seconds):
        name, arguments = call
        self.assertEqual(name, SCHEDULE)
        # The machine (none: this one), the message, the time-out, forced
        # close, no restart, the reason.
        # The relay trace cuts a long string short ("...") and writes each
        # character beyond ASCII as \HHHH.
        m = re.fullmatch(r'0+,\w+ L"(.*)"(?:\.\.\.)?,(\w+),(\w+),(\w+),(\w+)', arguments)
        self.assertIsNotNone(m, arguments)
        message, timeout, force, reboot, reason = m.groups()
        self.assertEqual((int(timeout, 16), int(force, 16), int(reboot, 16), int(reason, 16)),
                         (seconds, 1, 0, POWER_REASON))
        message = re.sub(r"\\([0-9a-f]{4})", lambda h: chr(int(h.group(1), 16)), message)
        self.assertIn("Компьютер будет выключен", message)

    def test_outage_battery_low_and_mains_back(self):
        calls, messages = self.calls(MAINS)
        self.assertEqual(calls, [])
        calls, messages = self.calls(BATTERY)
        self.assertEqual(len(calls), 1, calls)
        self.assert_schedule(calls[0], 300)
        self.assertTrue(any(m.startswith("Выключение компьютера назначено на ") for m in messages))
        calls, messages = self.calls(BATTERY)
        self.assertEqual(calls, [])  # ours keeps its time
        calls, _ = self.calls(SELF_TEST)
        self.assertEqual(calls, [])
        calls, messages = self.calls(LOW)
        self.assertEqual([name for name, _ in calls], [CANCEL, SCHEDULE])
        self.assert_schedule(calls[1], 60)
        self.assertTrue(any(m.startswith("Выключение компьютера перенесено с ") for m in messages))
        calls, messages = self.calls(MAINS)
        self.assertEqual([name for name, _ in calls], [CANCEL])
        self.assertTrue(any(m.endswith(", отменено: питание от сети восстановлено.")
                            for m in messages))
        calls, _ = self.calls(MAINS)
        self.assertEqual(calls, [])

    def test_self_test_and_zero_minutes_schedule_nothing(self):
        calls, messages = self.calls(SELF_TEST)
        self.assertEqual(calls, [])
        self.assertIn("UPS проводит самотестирование от батареи: это не сбой сети, выключение "
                      "компьютера не назначается и не отменяется.", messages)
        self.assertEqual(self.calls(BATTERY, minutes="0")[0], [])
        calls, _ = self.calls(LOW, minutes="0")
        self.assertEqual(len(calls), 1, calls)
        self.assert_schedule(calls[0], 0)


@unittest.skipIf(lw.WINDOWS, "the Linux program")
class LinuxPowerOffTest(UpsCase):
    def test_says_once_that_it_is_for_windows(self):
        self.rig.add_ups(3, options=["--bits", "10001000"])
        self.rig.start()
        messages = self.work("use_port=COM3", "beeper_off=true", "power_off=5")
        line = ("Выключение компьютера по состоянию UPS (power_off=) есть только в Windows: "
                "здесь оно не действует.")
        self.assertEqual(messages.count(line), 1)
        self.assertFalse(any("Выключение компьютера" in m for m in messages if m != line))
        self.assertFalse(lw.os.path.exists(self.path("ups.log.state")))


if __name__ == "__main__":
    unittest.main()
