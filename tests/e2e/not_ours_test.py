"""Lines that are not ours (Linux): the kernel's console, the program's own
terminal, and lines that another program holds are neither written to nor
changed; the search goes on to the next port."""
import fcntl
import grp
import os
import pwd
import re
import select
import shutil
import struct
import subprocess
import sys
import termios
import unittest

import lw
from descriptor_crowd import Crowd
from ups_case import BEEPER_LINE, UpsCase, attempt, query

DIALOUT = grp.getgrnam("dialout").gr_gid
NOBODY = pwd.getpwnam("nobody").pw_uid
TIOCEXCL = 0x540C
TIOCGEXCL = 0x80045440
SYS_TTY = "/sys/class/tty"


def leave_as_a_terminal(path):
    """9600 baud, canonical, echo: as a getty or terminal program leaves a
    line. Returns the settings as the line then has them."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    try:
        attrs = termios.tcgetattr(fd)
        attrs[3] |= termios.ICANON | termios.ECHO
        attrs[4] = attrs[5] = termios.B9600
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def settings_of(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def dead_pid():
    proc = subprocess.Popen(["true"])
    proc.wait()
    return proc.pid


def lock_told(pid, owner=0, device="/dev/ttyS1"):
    """What a run logs, once, of the lock file that keeps COM2."""
    return ('Порт "%s" занят: файл блокировки "/run/lock/LCK..%s" (владелец uid %d) '
            'называет процесс %d' % (device, os.path.basename(device), owner, pid))


def found(port):
    """What a run logs for a UPS found on `port` with its beeper on."""
    return ([attempt(port)] + query(port) +
            [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
            query(port, "00001000"))


@unittest.skipIf(lw.WINDOWS, "the Linux serial layer")
class NotOursTest(UpsCase):
    maxDiff = None

    def setUp(self):
        super().setUp()
        self.holders = []
        self.processes = []
        self.addCleanup(self.let_go)

    def let_go(self):
        for fd in self.holders:
            os.close(fd)
        self.holders = []
        for proc in self.processes:
            proc.kill()
            proc.wait()
        self.processes = []
        for path in ["/dev/serial0"] + [os.path.join("/run/lock", n) for n in os.listdir("/run/lock")]:
            if os.path.isdir(path) and not os.path.islink(path):
                os.rmdir(path)
            elif os.path.lexists(path):
                os.unlink(path)

    # How each row makes COM2 (/dev/ttyS1) not ours; each answers whether
    # the row's holder keeps its exclusive flag, to be checked after the run.
    def console(self, device):
        rdev = os.stat(device).st_rdev
        with open(os.path.join(SYS_TTY, "ttyS1", "dev"), "w") as f:
            f.write("%d:%d\n" % (os.major(rdev), os.minor(rdev)))
        os.mkdir(os.path.join(SYS_TTY, "console"))
        with open(os.path.join(SYS_TTY, "console", "active"), "w") as f:
            f.write("tty0 ttyS1\n")

    def exclusive_flag(self, device):
        fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        fcntl.ioctl(fd, TIOCEXCL)
        self.holders.append(fd)

    def plain_open(self, device):
        self.holders.append(os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK))

    def lock_file(self, content):
        def make(device):
            with open("/run/lock/LCK.." + os.path.basename(device), "wb") as f:
                f.write(content)
        return make

    def test_lines_not_ours_are_left_as_they_were(self):
        live, stale = os.getpid(), dead_pid()
        cases = [
            # what holds COM2, the port named, whether the UPS on COM2 is used
            ("kernel console", self.console, "COM2", False),
            ("kernel console, by a link", self.console, "/dev/serial0", False),
            ("exclusive flag, no lock", self.exclusive_flag, "COM2", False),
            ("open in another program", self.plain_open, "COM2", False),
            ("live lock file, ASCII", self.lock_file(b"%10d\n" % live), "COM2", False),
            ("live lock file, binary", self.lock_file(struct.pack("=i", live)), "COM2", False),
            ("stale lock file", self.lock_file(b"%10d\n" % stale), "COM2", True),
        ]
        told = {"live lock file, ASCII": [lock_told(live)], "live lock file, binary": [lock_told(live)]}
        for what, make_not_ours, port, used in cases:
            with self.subTest(what):
                self.let_go()  # before the rig's devices go: holders pin them
                self.fresh_rig()
                line = self.rig.add_ups(2)
                ups = self.rig.add_ups(3)
                os.symlink("ttyS1", "/dev/serial0")
                before = leave_as_a_terminal("/dev/ttyS1")
                make_not_ours("/dev/ttyS1")
                messages = self.work("use_port=" + port, "beeper_off=true")
                if used:
                    expected = found(port)
                else:
                    expected = ([attempt(port)] + told.get(what, []) +
                                ['Из реестра системы получены порты: "COM3"'] + found("COM3"))
                self.assertEqual(messages, self.start_lines(port) + expected + ["Завершение работы ..."])
                self.assertEqual(line.commands(), ["Q1", "Q", "Q1"] if used else [])
                self.assertEqual(ups.commands(), [] if used else ["Q1", "Q", "Q1"])
                self.assertEqual(settings_of("/dev/ttyS1"), before)
                for fd in self.holders:
                    flag = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
                    self.assertEqual(flag != 0, make_not_ours == self.exclusive_flag)

    # What anyone may plant at the lock file's name, as the user `nobody`
    # or as root (the sandbox's /run/lock is world-writable, as the
    # system's is); each answers a check to make after the run.
    LOCK = "/run/lock/LCK..ttyS1"

    def as_nobody(self, script, wait=True, groups=None):
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup",
                   "--groups=" + groups if groups else "--clear-groups", "sh", "-c", script]
        if wait:
            subprocess.run(command, check=True)
            return None
        proc = subprocess.Popen(command)
        self.processes.append(proc)
        return proc

    def fifo(self):
        os.mkfifo(self.LOCK)

    def link_to_fifo(self):
        os.mkfifo("/run/lock/fifo")
        os.symlink("/run/lock/fifo", self.LOCK)

    def link_to_terminal(self):
        """A terminal that nobody has open, with a live pid waiting as its
        input: what a reader of it would take for a lock, and would eat."""
        master, slave = os.openpty()
        self.holders.append(master)
        attrs = termios.tcgetattr(slave)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        path = os.ttyname(slave)
        os.close(slave)
        os.write(master, b"%10d\n" % os.getpid())
        os.symlink(path, self.LOCK)

        def untouched():
            os.set_blocking(master, False)
            with self.assertRaises(OSError, msg="the run wrote to the planted terminal"):
                os.read(master, 64)  # nothing waiting (EAGAIN), or nobody has it open (EIO)
            fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            try:
                self.assertEqual(os.read(fd, 64), b"%10d\n" % os.getpid(), "its input was read")
            finally:
                os.close(fd)
        return untouched

    def directory(self):
        os.mkdir(self.LOCK)

    def huge_file(self):
        with open(self.LOCK, "wb") as f:
            f.write(b"%10d\n" % os.getpid())
            f.truncate(1 << 40)

    def live_pid_of_another_user(self):
        self.as_nobody('printf "%%10d\\n" %d > %s' % (os.getpid(), self.LOCK))

    def live_pid_by_its_owner(self, groups=None, then="sleep 600"):
        """The lock of a process of `nobody`'s, by `nobody`, who is in the
        device's group (dialout, with read and write) or in none; the
        process goes on to `then`."""
        os.chown("/dev/ttyS1", 0, DIALOUT)
        os.chmod("/dev/ttyS1", 0o660)
        proc = self.as_nobody('printf "%%10d\\n" $$ > %s.new && mv %s.new %s && exec %s'
                              % (self.LOCK, self.LOCK, self.LOCK, then), wait=False, groups=groups)
        while not os.path.exists(self.LOCK):
            select.select([], [], [], 0.01)
        return proc.pid

    def live_pid_in_a_user_namespace_of_its_own(self):
        """Every capability, in a namespace of its own (its status shows
        them as they are there), but not in the device's group."""
        pid = self.live_pid_by_its_owner(then="unshare -r sleep 600")
        ours = os.readlink("/proc/self/ns/user")
        while os.readlink("/proc/%d/ns/user" % pid) == ours:
            select.select([], [], [], 0.01)
        return None

    def live_pid_of_a_port_user(self):
        return self.live_pid_by_its_owner(groups="dialout")

    def garbage(self):
        with open(self.LOCK, "wb") as f:
            f.write(b"\x1b]0;title\x07\xff\x00 1\n")

    def test_lock_files_that_are_no_lock(self):
        cases = [
            # what is at /run/lock/LCK..ttyS1, whether the UPS on COM2 is used
            ("FIFO", self.fifo, True),
            ("link to a FIFO", self.link_to_fifo, True),
            ("link to a pseudo-terminal", self.link_to_terminal, True),
            ("directory", self.directory, True),
            ("huge file", self.huge_file, True),
            ("live pid of another user, written by nobody", self.live_pid_of_another_user, True),
            ("live pid, written by its owner, who may not use the port", self.live_pid_by_its_owner,
             True),
            ("live pid, written by its owner, a port user", self.live_pid_of_a_port_user, False),
            ("live pid, written by its owner, whose capabilities are in a namespace of its own",
             self.live_pid_in_a_user_namespace_of_its_own, True),
            ("garbage", self.garbage, True),
        ]
        for what, plant, used in cases:
            with self.subTest(what):
                self.let_go()
                self.fresh_rig()
                line = self.rig.add_ups(2)
                ups = self.rig.add_ups(3)
                check = plant()
                told = []
                if isinstance(check, int):  # the pid of a lock that keeps the port
                    told, check = [lock_told(check, owner=NOBODY)], None
                # A session of its own: a terminal that it opened without
                # O_NOCTTY would become its controlling terminal.
                messages = self.work("use_port=COM2", "beeper_off=true", preexec_fn=os.setsid)
                if used:
                    expected = found("COM2")
                else:
                    expected = ([attempt("COM2")] + told +
                                ['Из реестра системы получены порты: "COM3"'] + found("COM3"))
                self.assertEqual(messages, self.start_lines("COM2") + expected + ["Завершение работы ..."])
                self.assertEqual(line.commands(), ["Q1", "Q", "Q1"] if used else [])
                self.assertEqual(ups.commands(), [] if used else ["Q1", "Q", "Q1"])
                if check:
                    check()

    def test_other_processes_descriptors_are_asked_only_for_what_is_cached(self):
        """A fresh answer about a descriptor could wait on a file system
        that never gives one (someone's FUSE mount): every look through
        another process's descriptors asks the cache alone."""
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed")
        with open(self.exe, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("a sanitizer build refuses to run traced")
        line = self.rig.add_ups(2)
        self.rig.add_ups(3)
        self.plain_open("/dev/ttyS1")
        trace = self.path("trace")
        proc = subprocess.run([strace, "-f", "-qq", "-y", "-e", "trace=statx", "-o", trace,
                               self.exe, "use_port=COM2", "beeper_off=true"],
                              cwd=self.dir, capture_output=True, timeout=120,
                              env=lw.environment())
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(line.commands(), [], "COM2 is held: its holder was seen")
        with open(trace) as f:
            looks = [call for call in f if re.search(r"statx\(\d+</proc/\d+/fd>", call)]
        self.assertTrue(looks, "no descriptor was looked through")
        for call in looks:
            self.assertRegex(call, r"statx\([^,]+, \"\d+\", AT_STATX_DONT_SYNC,")

    def test_port_held_behind_a_crowd_of_another_users_descriptors(self):
        """A user outside the port's group opens descriptors enough to use
        up the walk's budget, in processes older than the port's holder:
        the holder is seen all the same, and the walk is not cut short."""
        for count in (40000, 400000):
            with self.subTest(count=count):
                self.let_go()
                self.fresh_rig()
                line = self.rig.add_ups(2)
                self.rig.add_ups(3)
                with Crowd(count, processes=2) as crowd:
                    self.assertEqual(crowd.count, count)
                    # Younger than the crowd: walked after it in the order of /proc.
                    holder = subprocess.Popen(
                        [sys.executable, "-c", "import os, sys; os.open('/dev/ttyS1', os.O_RDWR | "
                         "os.O_NOCTTY | os.O_NONBLOCK); print(flush=True); sys.stdin.read()"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                    self.processes.append(holder)
                    self.addCleanup(holder.stdout.close)
                    self.addCleanup(holder.stdin.close)
                    holder.stdout.readline()
                    messages = self.work("use_port=COM2", "beeper_off=true")
                self.assertEqual(messages, self.start_lines("COM2") + [
                    attempt("COM2"), 'Из реестра системы получены порты: "COM3"'] + found("COM3") +
                    ["Завершение работы ..."])
                self.assertEqual(line.commands(), [])

    def test_own_terminal_is_no_port(self):
        # A pseudo-terminal that becomes the program's controlling terminal
        # and that no process has open while the program runs.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        path = os.ttyname(slave)
        os.close(slave)
        before = leave_as_a_terminal(path)

        def take_as_terminal():
            os.setsid()
            os.close(os.open(path, os.O_RDWR))

        for port in ["/dev/tty", path]:
            with self.subTest(port):
                self.fresh_rig()
                messages = self.work("use_port=" + port, "beeper_off=true",
                                     preexec_fn=take_as_terminal)
                self.assertEqual(messages, self.start_lines(port) + [
                    attempt(port), 'Из реестра системы получены порты: ""',
                    'Перебором получены порты: ""', "UPS не найден!", "Завершение работы ..."])
                self.assertEqual(settings_of(path), before)
                os.set_blocking(master, False)
                try:
                    written = os.read(master, 64)
                except OSError:  # nothing waiting (EAGAIN), or nobody has it open (EIO)
                    written = b""
                self.assertEqual(written, b"")


if __name__ == "__main__":
    unittest.main()
