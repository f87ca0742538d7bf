"""What no outside fault takes from a run: a console that nobody reads, a
log that cannot be saved, locks that other runs hold, names that are not
text in the locale. Each run still does the whole work, saves what can be
saved, ends with its end line and exits with 0."""
import fcntl
import os
import re
import subprocess
import time
import unittest

import lw
from ups_case import BEEPER_LINE, UpsCase, attempt, query, report


def silencing_run(port):
    """The messages of a run that finds the UPS on `port` and silences its
    beeper, after the start lines."""
    return ([attempt(port)] + query(port) +
            [BEEPER_LINE, 'Отправка комманды "Q"...', 'Получен ответ ""'] +
            query(port, "00001000") + ["Завершение работы ..."])


def close_fds(*fds):
    return lambda: [os.close(fd) for fd in fds]


class ClosedOutputTest(UpsCase):
    def test_a_console_nobody_reads_ends_nothing(self):
        cases = [
            # how standard output goes, descriptors closed in the child
            ("reader leaves after 10 bytes (| head -c 10)", "reader_leaves", ()),
            ("standard output closed", "closed", (1,)),
        ]
        if not lw.WINDOWS:
            cases.append(("descriptors 0-2 closed", "closed", (0, 1, 2)))
        for com, (name, how, closed) in enumerate(cases, start=1):
            with self.subTest(case=name):
                self.fresh_rig()
                ups = self.rig.add_ups(com, listed=False)
                self.rig.start()
                port = "COM%d" % com
                code = self.run_unread(how, closed, "use_port=" + port, "beeper_off=true",
                                       "log_file_name=ups.log", "info_file_name=ups.txt")
                self.assertEqual(code, 0)
                self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
                self.assertEqual(lw.mask(self.read("ups.log")),
                                 lw.log_bytes(self.start_lines(port) + silencing_run(port)))
                self.assert_report(report(port, "00001000"))

    def run_unread(self, how, closed, *args):
        command = ([lw.EMULATOR] if lw.EMULATOR else []) + [self.exe, *args]
        env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8")
        if how == "reader_leaves":
            proc = subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
            self.assertEqual(len(proc.stdout.read(10)), 10)
            proc.stdout.close()
        else:
            # Python's own descriptors for the child's 0-2 are closed there too.
            proc = subprocess.Popen(command, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    preexec_fn=close_fds(*closed))
            if closed == (0, 1, 2):
                self.assert_standard_descriptors_on_null(proc)
        return proc.wait(timeout=120)

    def assert_standard_descriptors_on_null(self, proc):
        """In the run's closing pause, after every file of the run was opened,
        descriptors 0-2 are /dev/null and not one of those files."""
        end_line = "Завершение работы ...".encode("utf-8")
        deadline = time.monotonic() + 60
        while end_line not in (self.read("ups.log") if os.path.exists(self.path("ups.log"))
                               else b""):
            self.assertLess(time.monotonic(), deadline, "the run never logged its end")
            time.sleep(0.01)
        targets = [os.readlink("/proc/%d/fd/%d" % (proc.pid, fd)) for fd in (0, 1, 2)]
        self.assertEqual(targets, ["/dev/null"] * 3)


class ReportWithoutLogTest(UpsCase):
    def test_the_report_is_saved_when_the_log_cannot_be(self):
        cases = [
            # the log's name, a directory made at it, whether its lock could be made
            ("log in a missing directory", "sub" + lw.SEP + "x.log", None, False),
            ("log name taken by a directory", "ups.log", "ups.log", True),
        ]
        for com, (name, log_name, directory, locked) in enumerate(cases, start=1):
            with self.subTest(case=name):
                self.fresh_rig()
                if directory and not os.path.isdir(self.path(directory)):
                    os.mkdir(self.path(directory))
                ups = self.rig.add_ups(com, listed=False)
                self.rig.start()
                port = "COM%d" % com
                run = self.run_program("use_port=" + port, "beeper_off=true",
                                       "log_file_name=" + log_name, "info_file_name=ups.txt")
                self.assertEqual(run.code, 0)
                self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
                # Lock trouble is said after the start lines; the file never
                # saved is named before the end line, the run's last.
                start = self.start_lines(port)
                if not locked:
                    start.append('Журнал "%s" не удалось заблокировать, продолжаем без '
                                 'блокировки!' % lw.shown_path(self.path(log_name)))
                self.assertEqual(run.messages(),
                                 start + silencing_run(port)[:-1] +
                                 [lw.never_saved_line(self.path(log_name)), lw.END_LINE])
                self.assert_report(report(port, "00001000"))
                made = [n for n in os.listdir(self.dir) if not n.startswith("transcript-")]
                # The log's lock file is left in place wherever it could be made.
                self.assertEqual(sorted(made), sorted([os.path.basename(self.exe), "ups.txt"] +
                                                      ([directory, directory + ".lock"]
                                                       if directory else [])))


class NeverSavedTest(UpsCase):
    """A file of which every save in a run failed is named once as the run
    ends; the other files are saved as ever."""
    FILES = ["ups.log", "ups.txt", "ups.prom", "ups.html"]

    def test_each_file_that_stayed_behind_is_named_once(self):
        # what stays behind, and how: a directory at its name, or (Windows)
        # an ordinary reader's handle, which no rename can replace
        cases = [("ups.txt", "directory")]
        if lw.WINDOWS:
            cases += [(name, "reader") for name in self.FILES]
        for com, (blocked, how) in enumerate(cases, start=1):
            with self.subTest(file=blocked, how=how):
                for name in self.FILES:
                    if os.path.isdir(self.path(name)):
                        os.rmdir(self.path(name))
                    elif os.path.exists(self.path(name)):
                        os.unlink(self.path(name))
                self.fresh_rig()
                self.rig.add_ups(com, listed=False)
                self.rig.start()  # under Wine a fresh server: a holder comes after it
                holder = None
                if how == "directory":
                    os.mkdir(self.path(blocked))
                else:
                    self.write(blocked, b"")
                    holder = subprocess.Popen([lw.EMULATOR, os.environ["LW_HOLD_FILE"],
                                               self.path(blocked), "reader"],
                                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                              stderr=subprocess.DEVNULL)
                    self.assertEqual(holder.stdout.readline().strip(), b"held")
                try:
                    run = self.run_program("use_port=COM%d" % com, "beeper_off=true",
                                           *("%s_file_name=%s" % (option, name) for option, name
                                             in zip(["log", "info", "metrics", "html"],
                                                    self.FILES)))
                finally:
                    if holder:
                        holder.communicate(b"go\n", timeout=30)
                self.assertEqual(run.code, 0)
                messages = run.messages()
                self.assert_run_ends(run, [lw.never_saved_line(self.path(blocked))],
                                     log=None if blocked == "ups.log" else "ups.log")
                if how == "directory":
                    self.assertTrue(os.path.isdir(self.path(blocked)))
                else:
                    self.assertEqual(self.read(blocked), b"")
                saved = {name: self.read(name) for name in self.FILES if name != blocked}
                if "ups.log" in saved:
                    self.assertEqual(lw.mask(saved["ups.log"]), lw.log_bytes(messages))
                if "ups.txt" in saved:
                    self.assert_report(report("COM%d" % com, "00001000"))
                if "ups.prom" in saved:
                    self.assertIn(b"\nlinewatcher_ups_found 1\n", saved["ups.prom"])
                if "ups.html" in saved:
                    self.assertIn(b'<meta name="generator" content="linewatcher', saved["ups.html"])


class HeldLocksTest(UpsCase):
    """Another run holds the log's lock and the page's for good: the run
    waits out each in turn, says so, and its end line is still its last."""

    def hold(self, name):
        """Holds the lock file `name` as a run does; answers a function
        that lets go."""
        self.write(name, b"")
        if lw.WINDOWS:
            holder = subprocess.Popen([lw.EMULATOR, os.environ["LW_HOLD_FILE"], self.path(name)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL)
            self.assertEqual(holder.stdout.readline().strip(), b"held")
            return lambda: holder.communicate(b"go\n", timeout=30)
        os.chmod(self.path(name), 0o600)  # one a run may take: the running user's alone
        fd = os.open(self.path(name), os.O_RDWR)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return lambda: os.close(fd)

    def test_the_waits_come_before_the_end_line(self):
        self.rig.add_ups(3, listed=False)
        self.rig.start()  # under Wine a fresh server: the holders come after it
        releases = [self.hold(name) for name in ("ups.log.lock", "ups.html.lock")]
        try:
            run = self.run_program("use_port=COM3", "beeper_off=true", "log_file_name=ups.log",
                                   "html_file_name=ups.html", timeout=300)
        finally:
            for release in releases:
                release()
        self.assertEqual(run.code, 0, run.stderr)
        busy_log = ('Журнал "%s" занят другим запуском дольше 60 секунд, продолжаем без '
                    'блокировки!' % lw.shown_path(self.path("ups.log")))
        busy_page = ('Страница "%s" занята другим запуском дольше 60 секунд, оставлена без '
                     'изменений!' % lw.shown_path(self.path("ups.html")))
        start = self.start_lines("COM3") + [busy_log]
        self.assertEqual(run.messages()[:len(start) + 1], start + [attempt("COM3")])
        self.assert_run_ends(run, [busy_page])
        self.assertFalse(os.path.exists(self.path("ups.html")))


@unittest.skipIf(lw.WINDOWS, "/proc is Linux's")
class WithoutProcTest(UpsCase):
    def test_a_run_without_proc_has_its_arguments_and_its_directory(self):
        with open(self.exe, "rb") as f:
            if b"__asan_init" in f.read():
                # Its runtime reads its options and, at exit, the threads there.
                self.skipTest("a sanitizer build needs /proc for itself")
        elsewhere = self.path("elsewhere")
        os.mkdir(elsewhere)
        name = os.path.basename(self.exe)
        cases = [
            # argv[0], working directory, PATH
            (self.exe, elsewhere, os.environ["PATH"]),
            ("." + lw.SEP + name, self.dir, os.environ["PATH"]),
            (name, elsewhere, "/usr/bin:%s:/bin" % self.dir),
        ]
        for com, (argv0, cwd, search_path) in enumerate(cases, start=1):
            with self.subTest(argv0=argv0):
                self.fresh_rig()
                ups = self.rig.add_ups(com, listed=False)
                self.rig.start()
                port = "COM%d" % com
                # A mount namespace of its own, with an empty /proc.
                command = ["unshare", "--mount", "sh", "-c",
                           'mount -t tmpfs lw-no-proc /proc && exec "$@"', "sh", argv0,
                           "use_port=" + port, "beeper_off=true", "log_file_name=ups.log",
                           "info_file_name=ups.txt"]
                env = dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8",
                           PATH=search_path)
                proc = subprocess.run(command, cwd=cwd, env=env, capture_output=True,
                                      timeout=120)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
                self.assertEqual(lw.mask(self.read("ups.log")),
                                 lw.log_bytes(self.start_lines(port) + silencing_run(port)))
                self.assert_report(report(port, "00001000"))
                self.assertEqual(os.listdir(elsewhere), [])


@unittest.skipIf(lw.WINDOWS, "POSIX names are bytes; Windows names are UTF-16")
class NamesTest(UpsCase):
    def test_names_keep_their_bytes_in_every_locale(self):
        koi8_port = "порт".encode("koi8_r")
        cases = [
            # locale, codeset, program directory, arguments, log file, time separator
            ("ru_RU.UTF-8", "utf-8", b"caf\xe9", [b"log_file_name=ups.log"], b"ups.log", ":"),
            ("ru_RU.UTF-8", "utf-8", b"prog", [b"log_file_name=\xff\xc0\xafups.log"],
             b"\xff\xc0\xafups.log", ":"),
            ("ru_RU.UTF-8", "utf-8", b"prog", [b"temp_dir=\xff", b"log_file_name=ups.log"],
             b"\xff/ups.log", ":"),
            ("ru_RU.KOI8-R", "koi8_r", "каталог".encode("koi8_r"),
             [b"use_port=" + os.path.join(self.dir.encode(), koi8_port),
              b"log_file_name=" + "журнал".encode("koi8_r")], "журнал".encode("koi8_r"), ":"),
            ("ja_JP.SJIS", "shift_jis", "時計".encode("shift_jis"), [b"log_file_name=ups.log"],
             b"ups.log", "時"),
        ]
        for com, (locale, codeset, directory, args, log_name, separator) in enumerate(cases, 1):
            with self.subTest(locale=locale, directory=directory, args=args):
                self.fresh_rig()
                ups = self.rig.add_ups(com, listed=False)
                self.rig.start()
                port = "COM%d" % com
                if any(a.startswith(b"use_port=") for a in args):
                    link = os.path.join(self.dir.encode(), koi8_port)
                    if os.path.lexists(link):
                        os.unlink(link)
                    os.symlink(ups.pty, link)
                    port = link.decode(codeset)
                else:
                    args = [b"use_port=" + port.encode()] + args
                program_dir = os.path.join(self.dir.encode(), directory)
                os.makedirs(program_dir, exist_ok=True)
                exe = os.path.join(program_dir, b"linewatcher")
                subprocess.run(["cp", self.exe.encode(), exe], check=True)
                env = dict(os.environ, LANG=locale, LC_ALL=locale)
                proc = subprocess.run([exe, b"beeper_off=true", b"info_file_name=ups.txt", *args],
                                      cwd=program_dir, env=env, capture_output=True, timeout=120)
                self.assertEqual(proc.returncode, 0)
                self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
                with open(os.path.join(program_dir, log_name), "rb") as f:
                    saved = f.read()
                mark = b"\xef\xbb\xbf" if codeset == "utf-8" else b""
                stamp = r"\d\d\.\d\d\.\d\d \d\d{0}\d\d{0}\d\d{0}\d\d\d".format(separator)
                text = re.sub(stamp, "TS", saved[len(mark):].decode(codeset))
                self.assertTrue(saved.startswith(mark))
                self.assertEqual(text.split("\r\n"),
                                 ["TS " + m for m in self.start_lines(port) + silencing_run(port)] +
                                 [""])


if __name__ == "__main__":
    unittest.main()
