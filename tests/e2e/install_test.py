"""linewatcher-install.cmd and linewatcher-uninstall.cmd from the release
package, under Wine, plus what can only be read in the script.

Wine's cmd echoes a batch line when it reads it, not when a FOR body runs,
so the install's REM line leaves its echo file empty there and the install
stops before any change. Under Wine the real script therefore shows that
hostile arguments run nothing; everything after the read runs in a copy
whose read block is replaced by a copy of a prepared echo file, written in
the form Windows' cmd gives it ("LWARGS:rem # ARGUMENTS # ").
Wine's icacls changes nothing and answers 0, and Wine's reg lets every
process write under HKLM: the permission lines and the elevation check
are checked by reading the script.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import lw

PACKAGE = os.environ.get("LW_PACKAGE", "")
READ_BLOCK = re.compile(r"rem read-arguments-begin\r\n.*?rem read-arguments-end\r\n", re.S)
STAND_IN = 'copy /y "%~dp0echoed-arguments.txt" "%ARGS_FILE%" >nul\r\n'
SYS = r'"%SYS%\{}.exe" '
ICACLS = [r'"%FOLDER%" /reset /T',
          r'"%FOLDER%" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F '
          r'*S-1-5-32-545:(OI)(CI)RX',
          r'"%FOLDER%" /setowner *S-1-5-32-544 /T']
INSTALLED = {"linewatcher.exe", "rukovodstvo.txt", "linewatcher-run.cmd", "linewatcher-check.cmd",
             "linewatcher-task.xml", "linewatcher-install.js", "linewatcher-install.cmd",
             "linewatcher-uninstall.cmd", "README.md", "LICENSE.txt",
             "linewatcher-task-registered.xml"}


def package_text(name):
    with zipfile.ZipFile(PACKAGE) as z:
        return z.read(name).decode("ascii")


class ScriptTextTest(unittest.TestCase):
    """What Wine cannot show: order, accounts and quoting in the scripts."""

    @classmethod
    def setUpClass(cls):
        cls.install = package_text("linewatcher-install.cmd")
        cls.lines = [l.strip() for l in cls.install.split("\r\n")]

    def index(self, start):
        found = [i for i, l in enumerate(self.lines) if l.startswith(start)]
        self.assertEqual(len(found), 1, start)
        return found[0]

    def test_arguments_are_expanded_only_in_the_one_rem_line(self):
        expansions = [l for l in self.lines if re.search(r"%~?[a-z]*[1-9*]", l, re.I)]
        self.assertEqual(expansions, ["for %%# in (1) do rem # %* #"])
        block = READ_BLOCK.search(self.install).group(0)
        self.assertIn(") > \"%ARGS_FILE%\"", block)
        self.assertIn("DisableDelayedExpansion", self.install)

    def test_elevation_is_checked_before_any_change(self):
        check = self.index(SYS.format("reg") + 'add "HKLM\\')
        self.assertEqual(self.lines[check + 1], "if errorlevel 1 (")
        self.assertTrue(self.lines[check + 2].startswith("echo Not elevated"))
        self.assertIn("exit /b 1", self.lines[check + 3:check + 5])
        changes = [i for i, l in enumerate(self.lines)
                   if re.match(r'(mkdir|copy|del /f|"%SYS%\\(icacls|schtasks)\.exe")', l)]
        self.assertTrue(changes)
        self.assertLess(check, min(changes))

    def test_folder_locked_by_sid_in_order_before_files_and_task(self):
        icacls = [self.index(SYS.format("icacls") + line) for line in ICACLS]
        self.assertEqual(icacls, sorted(icacls))
        for i in icacls:
            self.assertEqual(self.lines[i + 1], "if errorlevel 1 goto :icacls_failed")
        reparse = self.index('for %%F in (%WAY%) do (')
        old_files = self.index('if exist "%FOLDER%\\%%F" del /f /q')
        copy = self.index('copy /b "%HERE%%%F" "%FOLDER%\\%%F"')
        task = self.index(SYS.format("schtasks") + '/Create /TN linewatcher /XML "%REGISTERED%" /F')
        shown = self.lines.index(SYS.format("icacls") + '"%FOLDER%"')
        self.assertEqual(sorted([reparse, *icacls, old_files, copy, task, shown]),
                         [reparse, *icacls, old_files, copy, task, shown])

    def test_system_tools_by_full_path(self):
        for script in ("linewatcher-install.cmd", "linewatcher-uninstall.cmd"):
            text = package_text(script)
            for tool in ("reg", "icacls", "schtasks", "cscript"):
                with self.subTest(script=script, tool=tool):
                    bare = re.findall(r'^\s*(?:if errorlevel 1 )?"?%s(?:\.exe)?"? ' % tool,
                                      text, re.M | re.I)
                    self.assertEqual(bare, [])


class InstallUnderWineTest(unittest.TestCase):
    def setUp(self):
        lw.require_sandbox()
        if not os.path.isfile(PACKAGE):
            raise AssertionError("no package at %r: run tools/package first" % PACKAGE)
        self.dir = tempfile.mkdtemp(prefix="lw-install-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.package = os.path.join(self.dir, "package")
        with zipfile.ZipFile(PACKAGE) as z:
            z.extractall(self.package)
        with open(os.path.join(self.package, "linewatcher-install.cmd"), "rb") as f:
            script = f.read().decode("ascii")
        stand_in, replaced = READ_BLOCK.subn(STAND_IN.replace("\\", "\\\\"), script)
        self.assertEqual(replaced, 1)
        self.write(self.package, "stand-in-install.cmd", stand_in)
        self.target = os.path.join(self.dir, "U P S")
        self.tasks = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32",
                                  "tasks")
        self.addCleanup(self.cmd, "linewatcher-uninstall.cmd")

    @staticmethod
    def write(folder, name, text):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("ascii"))

    def cmd(self, line):
        """Runs one line as a batch file in the package folder would, so that
        cmd parses it as it parses what an administrator types."""
        self.write(self.package, "typed.cmd", "@" + line.replace("%", "%%") + "\r\n")
        return subprocess.run([lw.EMULATOR, "cmd", "/c", "typed.cmd"], cwd=self.package,
                              capture_output=True, timeout=120, stdin=subprocess.DEVNULL)

    def install(self, arguments):
        """The install after the read, with ARGUMENTS as Windows echoes them."""
        self.write(self.package, "echoed-arguments.txt",
                   "\r\nLWARGS:rem # %s # \r\n" % arguments)
        return self.cmd("stand-in-install.cmd")

    def registered(self, name="linewatcher"):
        path = os.path.join(self.tasks, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8-sig")

    def windows(self, path):
        return "Z:" + path.replace("/", "\\")

    def test_install_twice_then_uninstall(self):
        folder = self.windows(self.target)
        for port in ("com3", "COM5"):
            with self.subTest(port):
                proc = self.install('%s "%s"' % (port, folder))
                self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
                self.assertEqual(set(os.listdir(self.target)), INSTALLED)
                with open(os.path.join(self.target, "linewatcher-task-registered.xml"), "rb") as f:
                    xml = f.read()
                self.assertTrue(xml.startswith(b"\xff\xfe"))
                xml = xml[2:].decode("utf-16-le")
                self.assertIn("<Arguments>use_port=%s beeper_off=true" % port.upper(), xml)
                self.assertIn("<Command>%s\\linewatcher.exe</Command>" % folder, xml)
                self.assertIn("<WorkingDirectory>%s</WorkingDirectory>" % folder, xml)
                self.assertNotIn("C:\\linewatcher", xml)
                # Wine's schtasks keeps the task's description but not its action.
                self.assertIn("status into %s\\ups.txt" % folder, self.registered())
                self.assertTrue(proc.stdout.rstrip().endswith(b"The folder's permissions:"))
        with open(os.path.join(self.package, "linewatcher.exe"), "rb") as a, \
                open(os.path.join(self.target, "linewatcher.exe"), "rb") as b:
            self.assertEqual(a.read(), b.read())

        proc = self.cmd("linewatcher-uninstall.cmd")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        self.assertIsNone(self.registered())
        self.assertEqual(set(os.listdir(self.target)), INSTALLED)
        proc = self.cmd("linewatcher-uninstall.cmd")
        self.assertEqual(proc.returncode, 1, proc.stdout)

    def test_default_folder_is_on_the_system_drive(self):
        default = os.path.join(os.environ["WINEPREFIX"], "drive_c", "linewatcher")
        self.addCleanup(shutil.rmtree, default, True)
        proc = self.install("COM12")
        self.assertEqual(proc.returncode, 0, proc.stdout)
        with open(os.path.join(default, "linewatcher-task-registered.xml"), "rb") as f:
            xml = f.read()[2:].decode("utf-16-le")
        self.assertIn("<Command>C:\\linewatcher\\linewatcher.exe</Command>", xml)
        self.assertIn("use_port=COM12 ", xml)
        self.assertIn("status into C:\\linewatcher\\ups.txt", self.registered())

    def test_refused_arguments_change_and_run_nothing(self):
        root_link = os.path.join(self.dir, "link")
        os.symlink(self.dir, root_link)  # Wine shows a Unix link to a folder as a reparse point
        folder = self.windows(self.target)
        refused = ["", "COM", "COM0", "COM03", "COM257", "LPT1", '"COM3 x"', "COM3 x",
                   '"COM3&echo x>x.txt"', 'COM3"&echo x>x.txt&rem "', "%PATH%",
                   '"COM3|whoami"', "COM3 C:\\", "COM3 C:", 'COM3 "%s\\a&b"' % folder,
                   "COM3 relative\\folder", "COM3 %s\\..\\x" % folder, "COM3 %s\\x." % folder,
                   'COM3 "%s\\U P S" extra' % folder,
                   "COM3 %s\\inside" % self.windows(root_link)]
        for arguments in refused:
            with self.subTest(arguments):
                for proc in (self.cmd("linewatcher-install.cmd " + arguments),
                             self.install(arguments)):
                    self.assertEqual(proc.returncode, 1, proc.stdout)
                self.assertFalse(os.path.exists(self.target))
                self.assertFalse(os.path.exists(os.path.join(self.dir, "inside")))
                self.assertIsNone(self.registered())
                for folder_made in (self.package, self.dir):
                    self.assertNotIn("x.txt", os.listdir(folder_made))

    def test_folder_holding_a_link_is_refused_and_left_alone(self):
        os.makedirs(os.path.join(self.target, "logs"))
        os.symlink(self.package, os.path.join(self.target, "logs", "elsewhere"))
        proc = self.install('COM3 "%s"' % self.windows(self.target))
        self.assertEqual(proc.returncode, 1, proc.stdout)
        self.assertIn(b"is a reparse point", proc.stdout)
        self.assertEqual(os.listdir(self.target), ["logs"])
        self.assertIsNone(self.registered())

    def test_install_from_the_target_folder_is_refused(self):
        proc = self.install('COM3 "%s"' % self.windows(self.package))
        self.assertEqual(proc.returncode, 1, proc.stdout)
        self.assertIn(b"Unpack the package somewhere else", proc.stdout)
        self.assertIsNone(self.registered())


if __name__ == "__main__":
    unittest.main()
