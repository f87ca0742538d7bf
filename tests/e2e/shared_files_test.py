"""The files in places that others share: a directory that another user
can write, files that other users can read and lock, a folder that root
and its owner both run in, and a log that two runs write at the same
time."""
import fcntl
import os
import stat
import subprocess
import time
import unittest

import hung_mount
import lw
import rig
from ups_case import UpsCase, report

OTHER_USER = 65534  # nobody
BUSY = "занят другим запуском"
UNLOCKED = "не удалось заблокировать"

def as_other_user():
    os.setgroups([])
    os.setgid(OTHER_USER)
    os.setuid(OTHER_USER)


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
                messages = run.messages()
                self.assert_run_ends(run, [] if saved else [lw.never_saved_line(self.path("ups.log"))],
                                     log="ups.log" if saved else None)
                self.assertEqual(self.entries(), before)  # kinds, modes and owners
                if holder != "secret":
                    self.assertEqual(self.read("secret"), secret)
                expected = {"ups.log": old, "secret": secret}.get(holder)
                if saved:
                    expected = lw.mask(old) + lw.log_bytes([None] + messages, mark=b"")
                self.assertEqual(lw.mask(self.read(*holder.split("/"))), expected)

    def test_links_into_a_mount_that_never_answers_hold_nothing(self):
        """Another user's links at the log's and the page's names, into a
        file system that answers no question: a root run that looked
        through them would wait for good, holding the run lock."""
        mount = hung_mount.HungMount()
        self.addCleanup(mount.close)
        for name in ("ups.log", "ups.html"):
            os.symlink(os.path.join(mount.path, "share", name), self.path(name))
            os.lchown(self.path(name), OTHER_USER, OTHER_USER)
        # Looked at here without following anything either (os.walk would).
        def links():
            return {name: (os.lstat(self.path(name)).st_uid, os.readlink(self.path(name)))
                    for name in os.listdir(self.dir) if os.path.islink(self.path(name))}
        before = links()
        run = self.run_program("beeper_off=true", "use_port=COM1", "log_file_name=ups.log",
                               "info_file_name=ups.txt", "html_file_name=ups.html", timeout=60)
        self.assertEqual(run.code, 0)
        # The run ends as ever. Its one page save, at the end, finds a page
        # it may not read and leaves it alone; the log, neither read nor
        # saved through the link, is named as never saved.
        self.assert_run_ends(run, [
            'Страница "%s" не прочитана целиком, оставлена без изменений!'
            % lw.shown_path(self.path("ups.html")),
            lw.never_saved_line(self.path("ups.log"))], log=None)
        self.assertEqual(links(), before)
        self.assertEqual(sorted(before), ["ups.html", "ups.log"])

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


@unittest.skipIf(lw.WINDOWS, "users, owners and flock as POSIX has them")
class OtherUsersTest(UpsCase):
    """Run as root beside another user, who can read the files it saves."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("acting as another user needs root")
        os.chmod(self.dir, 0o755)

    def test_another_users_locks_stop_and_delay_nothing(self):
        old_log = lw.FILE_MARK + "старая запись\r\n".encode(lw.ANSI)

        def lock_of_an_older_run():  # 0644 and the running user's: anyone can lock it
            self.write("ups.log.lock", b"")
            os.chmod(self.path("ups.log.lock"), 0o644)

        def lock_planted_by_the_other_user():
            lock_of_an_older_run()
            os.chown(self.path("ups.log.lock"), OTHER_USER, OTHER_USER)

        cases = [
            # the file the other user locks, what is there before the run
            ("ups.log", None),
            ("ups.txt", None),
            ("ups.prom", None),
            ("ups.log.lock", lock_of_an_older_run),
            ("ups.log.lock", lock_planted_by_the_other_user),
        ]
        for com, (held, plant) in enumerate(cases, start=1):
            for how in (fcntl.LOCK_SH, fcntl.LOCK_EX):
                with self.subTest(held=held, plant=plant and plant.__name__,
                                  exclusive=how == fcntl.LOCK_EX):
                    self.fresh_rig()
                    self.rig.add_ups(com, listed=False)
                    self.rig.start()
                    for name in ("ups.prom", "ups.log.lock"):
                        if os.path.exists(self.path(name)):
                            os.unlink(self.path(name))
                    self.write("ups.log", old_log)
                    self.write("ups.txt", b"old report\r\n")
                    self.write("ups.prom", b"# old metrics\n")
                    if plant:
                        plant()
                    lock_owner = os.stat(self.path("ups.log.lock")).st_uid if plant else 0
                    release = self.hold(held, how)
                    try:
                        messages = self.work_on("COM%d" % com)
                    finally:
                        release()
                    self.assertFalse(any(BUSY in m for m in messages), messages)
                    self.assertEqual(lw.mask(self.read("ups.log")),
                                     lw.mask(old_log) + lw.log_bytes([None] + messages, mark=b""))
                    self.assert_report(report("COM%d" % com, "00001000"))
                    self.assertIn(b"\nlinewatcher_ups_found 1\n", self.read("ups.prom"))
                    lock = os.stat(self.path("ups.log.lock"))
                    # The other user's lock file stays theirs and unused;
                    # the run's own is only the running user's now.
                    self.assertEqual((lock.st_uid, stat.S_IMODE(lock.st_mode)),
                                     (OTHER_USER, 0o644) if lock_owner else (0, 0o600))
                    self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".tmp")])

    def test_a_run_as_root_leaves_the_folder_to_its_owner(self):
        os.chown(self.dir, OTHER_USER, OTHER_USER)
        ups = self.rig.ups_on_com3(listed=False)
        os.chmod(ups.pty, 0o666)  # the other user's runs reach the UPS too
        files = ["ups.log", "ups.txt", "ups.prom"]
        self.assertEqual(self.work_on()[-1], "Завершение работы ...")
        self.assertEqual(self.owner_and_mode("ups.log.lock"), (OTHER_USER, 0o600))
        # A root save killed before its temporary was the owner's (under
        # umask 077): the owner may not even open it.
        self.write("ups.txt.tmp", b"cut")
        os.chmod(self.path("ups.txt.tmp"), 0o600)
        for run in range(2):
            with self.subTest(run_as_the_owner=run + 1):
                runs_before = self.read("ups.log")
                messages = self.work_on(preexec_fn=as_other_user)
                self.assertFalse(any(UNLOCKED in m for m in messages), messages)
                self.assertEqual(lw.mask(self.read("ups.log")),
                                 lw.mask(runs_before) + lw.log_bytes([None] + messages, mark=b""))
                self.assert_report(report("COM3", "00001000"))
                self.assertIn(b"\nlinewatcher_ups_found 1\n", self.read("ups.prom"))
                self.assertEqual([self.owner_and_mode(n) for n in files],
                                 [(OTHER_USER, 0o644)] * len(files))
                self.assertEqual(self.owner_and_mode("ups.log.lock"), (OTHER_USER, 0o600))
                self.assertFalse([n for n in os.listdir(self.dir) if n.endswith(".tmp")])

    def work_on(self, port="COM3", preexec_fn=None):
        """A run with all three files; answers its messages."""
        run = self.run_program("use_port=" + port, "beeper_off=true", "log_file_name=ups.log",
                               "info_file_name=ups.txt", "metrics_file_name=ups.prom",
                               preexec_fn=preexec_fn)
        self.assertEqual(run.code, 0, run.stderr)
        return [line[3:] for line in run.lines()[3:-1]]

    def hold(self, name, how):
        """The other user locks the file; answers a function that lets go."""
        # flock(1) holds it until standard input closes.
        holder = subprocess.Popen(["flock", "--shared" if how == fcntl.LOCK_SH else "--exclusive",
                                   self.path(name), "sh", "-c", "echo held; cat"],
                                  cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  preexec_fn=as_other_user)
        self.assertEqual(holder.stdout.readline(), b"held\n")

        def release():
            holder.stdin.close()
            holder.wait(timeout=30)
            holder.stdout.close()
        return release

    def owner_and_mode(self, name):
        st = os.stat(self.path(name))
        return st.st_uid, stat.S_IMODE(st.st_mode)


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
                messages = run.messages()
                self.assert_run_ends(run, [lw.never_saved_line(self.path(refused))] if refused else [],
                                     log=None if refused == "ups.log" else "ups.log")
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


@unittest.skipIf(not lw.WINDOWS, "DACLs are Windows'")
class FileRightsTest(UpsCase):
    """Under Wine the user counts as an administrator, so every run is a
    privileged one and makes its files SYSTEM's and the Administrators'
    alone. Wine keeps no DACL of its own: it turns one into the Unix mode
    and reads one back from it, where "nobody else" shows as no entry for
    Everyone (WD) and no bits for others. That much is checked here; the
    protected flag, a reader refused, a grant kept across saves and a
    lock file's new owner cannot be seen under Wine. Nor can a lock
    file's rights: what Wine shows of one is its folder's mode, whatever
    DACL the run gave it (0775 in a 0755 folder, 0770 in the test's 0700
    one), so "no bits for others" here would hold were Everyone granted.
    The descriptor the run hands the system for its files and lock files
    is checked where it can be seen, in the unit test
    FileSecurity.OwnRightsNameSystemAndAdministratorsAlone."""
    EVERYONE = ";;;WD)"

    def rights(self, *names):
        command = [lw.EMULATOR, os.environ["LW_FILE_RIGHTS"]]
        out = subprocess.run(command + [lw.shown_path(self.path(n)) for n in names],
                             check=True, capture_output=True).stdout
        return dict(zip(names, out.decode().split()))

    def test_nobody_else_may_open_what_a_privileged_run_makes(self):
        # An older lock file, made with the folder's rights: all may read it.
        self.write("ups.log.lock", b"")
        self.assertIn(self.EVERYONE, self.rights("ups.log.lock")["ups.log.lock"])
        self.rig.ups_on_com3()
        files = ["ups.log", "ups.txt", "ups.prom", "ups.html"]
        options = ["%s_file_name=%s" % (option, name)
                   for option, name in zip(["log", "info", "metrics", "html"], files)]
        self.assertEqual(self.run_program("use_port=COM3", "beeper_off=true", *options).code, 0)
        # Without a log the page takes a lock file of its own.
        self.assertEqual(self.run_program("use_port=COM3", "beeper_off=true",
                                          "html_file_name=ups.html").code, 0)
        made = files + ["ups.log.lock", "ups.html.lock"]
        for name, dacl in self.rights(*made).items():
            with self.subTest(file=name):
                self.assertTrue(dacl.startswith("D:"), dacl)
                self.assertNotIn(self.EVERYONE, dacl)
                self.assertEqual(os.stat(self.path(name)).st_mode & 0o007, 0)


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
