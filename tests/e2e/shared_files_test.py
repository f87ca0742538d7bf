"""The two files in places that others share: a directory that another user
can write, and a log that two runs write at the same time."""
import os
import stat
import subprocess
import time
import unittest

import lw
import rig
from ups_case import UpsCase

OTHER_USER = 65534  # nobody


@unittest.skipIf(lw.WINDOWS, "links, FIFOs and owners as POSIX has them")
class HostileDirectoryTest(lw.ProgramTest):
    """Run as root in a directory where another user planted things."""

    def setUp(self):
        super().setUp()
        rig.check_sandbox()
        if os.geteuid() != 0:
            self.skipTest("planting another user's files needs root")

    def test_nothing_planted_is_written_through_or_waited_on(self):
        old = lw.FILE_MARK + "старая запись\r\n".encode(lw.ANSI)
        secret = b"root's own secret\n"

        def link_at_temporary():
            os.symlink(self.path("secret"), self.path("ups.log.tmp"))
            os.lchown(self.path("ups.log.tmp"), OTHER_USER, OTHER_USER)

        def fifo_at_temporary():
            os.mkfifo(self.path("ups.log.tmp"))
            os.chown(self.path("ups.log.tmp"), OTHER_USER, OTHER_USER)

        def log_is_a_users_link_to_a_private_file():
            os.mkdir(self.path("data"))
            os.rename(self.path("ups.log"), self.path("data", "real.log"))
            os.chmod(self.path("data", "real.log"), 0o600)
            os.chown(self.path("data", "real.log"), OTHER_USER, OTHER_USER)
            os.symlink("data/real.log", self.path("ups.log"))  # the running user's link

        def log_is_a_link_of_another_user():
            os.unlink(self.path("ups.log"))
            os.symlink(self.path("secret"), self.path("ups.log"))
            os.lchown(self.path("ups.log"), OTHER_USER, OTHER_USER)

        cases = [
            # plant, the file holding the log afterwards, whether the run saved it
            (link_at_temporary, "ups.log", False),
            (fifo_at_temporary, "ups.log", False),
            (log_is_a_users_link_to_a_private_file, "data/real.log", True),
            (log_is_a_link_of_another_user, "secret", False),
        ]
        for plant, holder, saved in cases:
            with self.subTest(plant=plant.__name__):
                self.clear()
                self.write("secret", secret)
                self.write("ups.log", old)
                plant()
                before = self.entries()
                run = self.run_program("beeper_off=true", "use_port=COM1",
                                       "log_file_name=ups.log", timeout=60)
                self.assertEqual(run.code, 0)
                messages = [line[3:] for line in run.lines()[3:-1]]
                self.assertEqual(messages[-1], "Завершение работы ...")
                self.assertEqual(self.entries(), before)  # kinds, modes and owners
                if holder != "secret":
                    self.assertEqual(self.read("secret"), secret)
                expected = {"ups.log": old, "secret": secret}.get(holder)
                if saved:
                    expected = lw.mask(old) + lw.log_bytes([None] + messages, mark=b"")
                self.assertEqual(lw.mask(self.read(*holder.split("/"))), expected)

    def clear(self):
        for name in os.listdir(self.dir):
            path = self.path(name)
            if name == os.path.basename(self.exe):
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                subprocess.run(["rm", "-rf", path], check=True)
            else:
                os.unlink(path)

    def entries(self):
        """Every name below the program directory with its kind, mode and
        owner; the lock file aside, which a run may leave."""
        found = {}
        for root, dirs, files in os.walk(self.dir):
            for name in dirs + files:
                path = os.path.join(root, name)
                if name.endswith(".lock"):
                    continue
                st = os.lstat(path)
                found[os.path.relpath(path, self.dir)] = (stat.S_IFMT(st.st_mode),
                                                          stat.S_IMODE(st.st_mode), st.st_uid)
        return found


@unittest.skipIf(not lw.WINDOWS, "Wine's view of what Unix puts at a name")
class PlantedTemporaryTest(UpsCase):
    """Under Wine a Unix link to a file looks like a plain file, one to a
    directory like a reparse point; neither is ever written through."""

    def test_what_is_at_a_temporary_name_is_cleared_only_when_a_plain_file(self):
        secret = b"not the log\r\n"
        os.mkdir(self.path("data"))

        def link_to_a_file():
            os.symlink(self.path("secret"), self.path("ups.log.tmp"))

        def read_only_file():
            self.write("ups.log.tmp", b"left by a save cut short")
            os.chmod(self.path("ups.log.tmp"), 0o444)

        def directory():
            os.mkdir(self.path("ups.log.tmp"))

        def link_to_a_directory():
            os.symlink(self.path("data"), self.path("ups.txt.tmp"))

        cases = [
            # plant, the file whose saves it refuses (None: every file saved)
            (link_to_a_file, None),
            (read_only_file, None),
            (directory, "ups.log"),
            (link_to_a_directory, "ups.txt"),
        ]
        for com, (plant, refused) in enumerate(cases, start=1):
            with self.subTest(plant=plant.__name__):
                self.fresh_rig()
                for name in ("ups.log.tmp", "ups.txt.tmp"):
                    if os.path.islink(self.path(name)) or os.path.isfile(self.path(name)):
                        os.unlink(self.path(name))
                    elif os.path.isdir(self.path(name)):
                        os.rmdir(self.path(name))
                self.write("secret", secret)
                self.rig.add_ups(com, listed=False)
                self.rig.start()
                plant()
                run = self.run_program("use_port=COM%d" % com, "beeper_off=true",
                                       "log_file_name=ups.log", "info_file_name=ups.txt")
                self.assertEqual(run.code, 0)
                messages = [line[3:] for line in run.lines()[3:-1]]
                self.assertEqual(messages[-1], "Завершение работы ...")
                self.assertEqual(self.read("secret"), secret)
                self.assertEqual(os.listdir(self.path("data")), [])
                self.assertEqual([n for n in os.listdir(self.dir) if ".tmp." in n], [])
                saved = {"ups.log": os.path.exists(self.path("ups.log")),
                         "ups.txt": os.path.exists(self.path("ups.txt"))}
                self.assertEqual(saved, {"ups.log": refused != "ups.log",
                                         "ups.txt": refused != "ups.txt"})
                if refused != "ups.log":
                    self.assertEqual(lw.mask(self.read("ups.log")), lw.log_bytes(messages))
                    self.assertFalse(os.path.lexists(self.path("ups.log.tmp")))
                else:
                    self.assertTrue(os.path.isdir(self.path("ups.log.tmp")))
                if refused == "ups.txt":
                    self.assertTrue(os.path.islink(self.path("ups.txt.tmp")))


class OverlappingRunsTest(UpsCase):
    def test_two_overlapping_runs_keep_each_others_lines(self):
        self.rig.add_ups(3)
        self.rig.add_ups(4)
        self.rig.start()
        first = self.start("use_port=COM3")
        time.sleep(0.3)
        second = self.start("use_port=COM4")
        runs = [self.finish(first), self.finish(second)]
        for messages in runs:
            self.assertEqual(messages[-1], "Завершение работы ...")
            self.assertFalse(any("занят другим запуском" in m for m in messages), messages)
        # Whole, one after the other, in the order they got the lock.
        saved = lw.mask(self.read("ups.log"))
        orders = [lw.log_bytes(a + [None] + b) for a, b in (runs, runs[::-1])]
        self.assertIn(saved, orders)

    def start(self, *args):
        command = ([lw.EMULATOR] if lw.EMULATOR else []) + [
            self.exe, "beeper_off=true", "log_file_name=ups.log", *args]
        env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8")
        return subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)

    def finish(self, proc):
        stdout, stderr = proc.communicate(timeout=120)
        self.assertEqual(proc.returncode, 0, stderr)
        lines = lw.mask(stdout).decode(lw.ANSI).split("\r\n")
        return [line[3:] for line in lines[3:-1]]


if __name__ == "__main__":
    unittest.main()
