"""A run killed at any moment, 200 times over while it writes a full
activity log: the log is never left cut. Each of those runs flushes the
log to disk at every line, so the test runs alone (cmake/tests.cmake)."""
import os
import random
import signal
import subprocess
import time
import unittest

import lw
from ups_case import UpsCase


@unittest.skipIf(lw.WINDOWS, "SIGKILL is a POSIX signal; the Linux build takes it")
class KillTest(UpsCase):
    RUNS = 200

    def test_killed_runs_never_leave_a_cut_log(self):
        old_lines = ["старая запись %04d" % i for i in range(lw.LOG_LINES_KEPT)]
        old = lw.FILE_MARK + "".join(l + "\r\n" for l in old_lines).encode(lw.ANSI)
        self.rig.ups_on_com3()
        command = [self.exe, "use_port=COM3", "beeper_off=true", "log_file_name=ups.log",
                   "info_file_name=ups.txt"]
        env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8")
        # The kills fall while the run writes: not in its closing pause of
        # a second, where every file is already whole. A first run, left to
        # end, shows how long the writing takes here (never more than the
        # 1.4 s the whole run once got).
        self.write("ups.log", old)
        started = time.monotonic()
        proc = subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        while "Завершение работы ...".encode(lw.ANSI) not in self.read("ups.log")[-100:]:
            self.assertIsNone(proc.poll(), "the run ended without its end line")
            time.sleep(0.005)
        writing = time.monotonic() - started
        proc.wait()
        randomness = random.Random(20261215)
        newer = 0
        for run in range(self.RUNS):
            self.write("ups.log", old)
            proc = subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            time.sleep(randomness.uniform(0, min(writing * 1.2, 1.4)))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            data = self.read("ups.log")
            if data == old:
                continue
            newer += 1
            self.assertTrue(data.startswith(lw.FILE_MARK) and data.endswith(b"\r\n"), run)
            lines = data[len(lw.FILE_MARK):].decode(lw.ANSI).split("\r\n")[:-1]
            self.assertEqual(len(lines), lw.LOG_LINES_KEPT, run)
            self.assertEqual(lines[:-1][:lines.index("")], old_lines[-lines.index(""):], run)
            self.assertTrue(all(lw.STAMP.match(l.encode()) for l in lines[lines.index("") + 1:]), run)
        self.assertGreater(newer, 0)


if __name__ == "__main__":
    unittest.main()
