"""Faults of the line, the UPS and the disk: every run ends in bounded
time with exit code 0, and the activity log is never lost (a run killed
at any moment: kill_test.py)."""
import os
import resource
import subprocess
import time
import unittest

import lw
import rig
from ups_case import UpsCase, report

HOLD_FILE = os.environ.get("LW_HOLD_FILE", "")


class UpsFaultTest(UpsCase):
    def test_faults_of_the_ups_end_in_bounded_time(self):
        cases = [
            # options, a line the log must hold, whether the UPS counts as found
            # Linux sees the failures; Wine's serial driver reads nothing instead.
            (["--hangup-after", "1", "--hangup-bytes", "20"], "прерван: ", False),
            (["--endless", "--byte-us", "200"], "прерван: ответ длиннее 4096 символов!", True),
            (["--gap", "300"], 'Получен ответ "(220.5 000.0 220.5 0"', False),
            (["--late", "3000"], 'Получен ответ ""', False),  # after the run
            (["--stray", "xyz"], 'Получен ответ "xyz(220.5', False),
            # The line takes no byte after the first reply: each write fails in time.
            (["--xoff-after", "1"], 'Ошибка при отправке команды "Q"', True),
        ]
        for com, (options, evidence, found) in enumerate(cases, start=1):
            with self.subTest(fault=options[0]):
                self.fresh_rig()
                self.rig.add_ups(com, listed=False, options=options)
                self.rig.start()
                started = time.monotonic()
                messages = self.work("use_port=COM%d" % com, "beeper_off=true")
                self.assertLess(time.monotonic() - started, 60)
                summary = [m[:80] for m in messages]
                self.assertTrue(any(evidence in m for m in messages), summary)
                self.assertEqual("UPS не найден!" in messages, not found, summary)
                self.assertEqual(messages[-1], "Завершение работы ...")


class DiskFaultTest(lw.ProgramTest):
    maxDiff = 2000

    def setUp(self):
        super().setUp()
        rig.check_sandbox()
        self.mounts = []
        self.addCleanup(self.unmount)

    def unmount(self):
        for mount in reversed(self.mounts):
            subprocess.run(["umount", mount], check=False)

    def mount_tmpfs(self, name, size):
        path = self.path(name)
        os.mkdir(path)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "lw-e2e", path], check=True)
        self.mounts.append(path)
        return path

    def old_log(self, lines):
        return lw.FILE_MARK + "".join(l + "\r\n" for l in lines).encode(lw.ANSI)

    def test_full_file_system_keeps_the_last_complete_log(self):
        # Four pages: two hold a filler, one the log, one its next copy, as
        # long as the log fits in a page. The old log leaves less room in its
        # page than the run's first few lines take in any code page, so the
        # file system fills up during the run.
        logs = self.mount_tmpfs("logs", "16k")
        with open(os.path.join(logs, "filler"), "wb") as f:
            f.write(b"x" * 8192)
        lines = []
        while len(self.old_log(lines)) < 3900:
            lines.append("старая запись %04d" % len(lines))
        old = self.old_log(lines)
        with open(os.path.join(logs, "ups.log"), "wb") as f:
            f.write(old)
        run = self.run_program("beeper_off=true", "temp_dir=logs", "log_file_name=ups.log",
                               "use_port=COM1")
        self.assertEqual(run.code, 0)
        self.assertEqual(sorted(os.listdir(logs)), ["filler", "ups.log", "ups.log.lock"])
        # The file is the old log followed by the first k lines of the run,
        # for some k: each save either happened whole or not at all.
        saved = lw.mask(self.read("logs", "ups.log"))
        run_lines = [line[3:] for line in run.lines()[3:-1]]
        prefixes = [lw.mask(old) + lw.log_bytes([None] + run_lines[:k], mark=b"")
                    for k in range(len(run_lines) + 1)]
        self.assertIn(saved, [lw.mask(old)] + prefixes)
        self.assertNotEqual(saved, prefixes[-1], "the file system was never full")

    def test_unwritable_places_end_normally(self):
        read_only = self.mount_tmpfs("ro", "64k")
        with open(os.path.join(read_only, "ups.log"), "wb") as f:
            f.write(b"kept\r\n")
        subprocess.run(["mount", "-o", "remount,ro", read_only], check=True)
        self.write("afile", b"a file")
        os.mkdir(self.path("ups.log"))
        cases = [("temp_dir=ro", "ro"), ("temp_dir=afile", "afile"), ("temp_dir=", "ups.log")]
        for option, what in cases:
            with self.subTest(case=option):
                before = self.snapshot()
                run = self.run_program("beeper_off=true", option, "log_file_name=ups.log",
                                       "info_file_name=ups.txt", "use_port=COM1")
                self.assertEqual(run.code, 0)
                self.assertIn("TS UPS не найден!", run.lines())
                self.assertEqual(self.snapshot(), before, what)

    def snapshot(self):
        """Every file below the program directory, with its bytes; but the
        log's lock file, which a run leaves wherever it can make it."""
        found = {}
        for root, dirs, files in os.walk(self.dir):
            for name in dirs:
                found[os.path.relpath(os.path.join(root, name), self.dir)] = None
            for name in files:
                if name.endswith(".lock"):
                    continue
                with open(os.path.join(root, name), "rb") as f:
                    found[os.path.relpath(f.name, self.dir)] = f.read()
        return found


@unittest.skipUnless(lw.WINDOWS, "on POSIX no one's lock stops a save (shared_files_test)")
class HeldLogTest(UpsCase):
    def test_saves_while_held_fail_and_the_next_writes_everything(self):
        old = lw.FILE_MARK + "старая запись\r\n".encode(lw.ANSI)
        self.write("ups.log", old)
        self.rig.ups_on_com3()
        # Another program holds the log from before the run until the run
        # has written its first report line, after a dozen lines of its own.
        holder = subprocess.Popen([lw.EMULATOR, HOLD_FILE, self.path("ups.log")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.assertEqual(holder.stdout.readline().strip(), b"held")
        command = lw.command_for(self.exe, "log_file_name=ups.log", "info_file_name=ups.txt",
                                 "use_port=COM3", "beeper_off=true")
        program = subprocess.Popen(command, cwd=self.dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=lw.environment())
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(self.path("ups.txt")) and program.poll() is None:
                self.assertLess(time.monotonic(), deadline, "no report while the log was held")
                time.sleep(0.01)
            during_hold = self.read("ups.log")
        finally:
            holder.communicate(b"go\n", timeout=30)
            out, err = program.communicate(timeout=120)
        self.assertEqual(program.returncode, 0)
        # Every save while it was held failed; the first one after it wrote
        # every line of the run.
        self.assertEqual(during_hold, old)
        run = lw.Run(subprocess.CompletedProcess(command, program.returncode, out, err))
        messages = [line[3:] for line in run.lines()[3:-1]]
        self.assertGreater(messages.index("IPPON UPS на порту \"COM3\""), 5)
        self.assertEqual(lw.mask(self.read("ups.log")),
                         lw.mask(old) + lw.log_bytes([None] + messages, mark=b""))


@unittest.skipIf(lw.WINDOWS, "file-size limits as POSIX has them")
class FileSizeLimitTest(UpsCase):
    def test_a_limit_smaller_than_the_log_ends_nothing(self):
        old = lw.FILE_MARK + "".join("старая запись %04d\r\n" % i for i in range(2000)).encode(lw.ANSI)
        limit = len(old) // 2
        self.write("ups.log", old)
        self.rig.ups_on_com3(listed=False)

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        run = self.run_program("use_port=COM3", "beeper_off=true", "log_file_name=ups.log",
                               "info_file_name=ups.txt", "metrics_file_name=ups.prom",
                               preexec_fn=limit_file_size)
        self.assertEqual(run.code, 0, run.stderr)
        # No save of the log could be made, and the run says so before its
        # end line.
        self.assert_run_ends(run, [lw.never_saved_line(self.path("ups.log"))], log=None)
        self.assertEqual(self.read("ups.log"), old)
        self.assert_report(report("COM3", "00001000"))
        self.assertIn(b"\nlinewatcher_ups_found 1\n", self.read("ups.prom"))
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("ups.")),
                         ["ups.log", "ups.log.lock", "ups.prom", "ups.txt"])


if __name__ == "__main__":
    unittest.main()
