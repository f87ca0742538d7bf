"""The MSI that tools/package builds: its tables as msiinfo reads them back,
and install, settings changed, kept and cleared, repair, upgrade, downgrade,
uninstall and rollback under Wine's msiexec, against a simulated UPS.

Wine passes a Windows exit code to Linux modulo 256: 1603 arrives as 67.
Wine's schtasks keeps a registered task as a file under system32\\tasks
but not its action; the arguments are read from the file the installer
registered. What Wine cannot show (folder rights, the task's account and
trigger as Windows stores them, SecureCustomProperties at work) README
says.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import lw
import rig

PACKAGE = os.environ.get("LW_PACKAGE", "")
MSI = os.environ.get("LW_MSI", "")
VERSION = os.environ.get("LW_VERSION", "")
# The build folder holding the installer's helpers (msi.HELPERS).
HELPERS = os.environ.get("LW_HELPERS", "")
sys.path.insert(0, os.path.join(os.environ.get("LW_SOURCE_DIR", ""), "tools"))
import msi  # noqa: E402  (tools/msi.py)

FAILED = 1603 % 256
INSTALLED = {"linewatcher.exe", "rukovodstvo.txt", "README.md", "LICENSE.txt",
             "linewatcher-run.cmd", "linewatcher-check.cmd",
             "linewatcher-task-registered.xml", "linewatcher-arguments.txt"}
PROGRAM_FILES = {"ups.log", "ups.log.lock", "ups.log.state", "ups.txt", "ups.prom", "ups.html"}
# What the run without a log (the script's, when it could not write) keeps
# for its events: its record beside the program.
BASE = msi.BASE_ARGUMENTS
USERS = "S-1-5-32-545"
# What PORT=COM3 METRICS=1 PAGE=1 gives.
ALL_THREE = ("use_port=COM3 " + BASE + " metrics_file_name=ups.prom html_file_name=ups.html "
             "html_readers=" + USERS + " event_log=true")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
EVENT_SOURCE = "HKLM\\" + msi.EVENT_SOURCE
SETTINGS_KEY = "HKLM\\" + msi.SETTINGS_KEY
INITIALIZE, FINALIZE = "InstallInitialize", "InstallFinalize"


def table(path, name):
    """The rows of one table, as msiinfo exports it, by their first column
    (in a folder of its own: a table of streams leaves files there)."""
    work = tempfile.mkdtemp(prefix="lw-msiinfo-")
    try:
        text = subprocess.run(["msiinfo", "export", os.path.abspath(path), name], check=True,
                              capture_output=True, text=True, cwd=work).stdout
    finally:
        shutil.rmtree(work, True)
    rows = [line.split("\t") for line in text.splitlines()[3:] if line]
    return {row[0]: row for row in rows}


def package_files():
    """The files the MSI carries, as the ZIP has them: all but those of
    the ZIP alone and its SHA256SUMS of itself."""
    with zipfile.ZipFile(PACKAGE) as z:
        return {name: z.read(name) for name in z.namelist()
                if name not in msi.ZIP_ONLY + ("SHA256SUMS",)}


def newer_version():
    numbers = VERSION.split(".")
    return ".".join(numbers[:-1] + [str(int(numbers[-1]) + 1)])


class TablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(MSI):
            raise AssertionError("no MSI at %r: run tools/package first" % MSI)

    def test_deferred_actions_run_elevated_inside_the_script(self):
        actions = table(MSI, "CustomAction")
        sequence = {a: int(row[2]) for a, row in table(MSI, "InstallExecuteSequence").items()}
        deferred = {a for a, row in actions.items() if int(row[1]) & msi.DEFERRED}
        self.assertEqual(deferred, {"LwTaskDelete", "LwTaskFileRollback", "LwRememberRollback",
                                    "LwForgetRollback", "LwRemember", "LwTaskFile",
                                    "LwTaskRollback", "LwTaskCreate", "LwTaskKeep0",
                                    "LwTaskKeep1", "LwTaskPutBack0", "LwTaskPutBack1",
                                    "LwTaskForget0", "LwTaskForget1", "LwTaskReregister"})
        for action in deferred:
            with self.subTest(action):
                self.assertLess(sequence[INITIALIZE], sequence[action])
                self.assertLess(sequence[action], sequence[FINALIZE])
                self.assertTrue(int(actions[action][1]) & msi.NO_IMPERSONATION)
        # Each step's rollback is scheduled before it; the older version
        # goes before the script starts.
        self.assertLess(sequence["LwTaskFileRollback"], sequence["LwTaskFile"])
        self.assertLess(sequence["LwRememberRollback"], sequence["LwRemember"])
        self.assertLess(sequence["LwForgetRollback"], sequence["LwRemember"])
        self.assertLess(sequence["LwTaskRollback"], sequence["LwTaskCreate"])
        # A rollback runs in the reverse order: the new files go, the old
        # ones come back, then the old task is registered again from them.
        for n in (0, 1):
            self.assertLess(sequence["LwTaskKeep%d" % n], sequence["LwTaskReregister"])
            self.assertLess(sequence["LwTaskReregister"], sequence["LwTaskPutBack%d" % n])
            self.assertLess(sequence["LwTaskPutBack%d" % n], sequence["LwTaskFileRollback"])
            self.assertTrue(int(actions["LwTaskForget%d" % n][1]) & msi.COMMIT)
        self.assertLess(sequence["InstallValidate"], sequence["RemoveExistingProducts"])
        self.assertLess(sequence["RemoveExistingProducts"], sequence[INITIALIZE])
        # The remembered settings are read first; every value is checked
        # before anything is costed or changed.
        for refusal, _ in msi.REFUSALS[1:]:  # a newer version is refused before the search
            with self.subTest(refusal):
                self.assertLess(sequence["AppSearch"], sequence[refusal])
                self.assertLess(sequence[refusal], sequence["CostInitialize"])
        self.assertIn('/Create /TN linewatcher /XML "[INSTALLDIR]linewatcher-task-registered.xml" '
                      '/F', actions["LwTaskCreate"][3])

    def test_component_properties_event_source_and_remembered_settings(self):
        component, = table(MSI, "Component").values()
        self.assertTrue(int(component[3]) & 256)  # msidbComponentAttributes64bit
        self.assertEqual(table(MSI, "Directory")["INSTALLDIR"][1:],
                         ["ProgramFiles64Folder", "linewatcher"])
        properties = {k: row[1] for k, row in table(MSI, "Property").items()}
        self.assertTrue(set(msi.PROPERTIES) <= set(properties["SecureCustomProperties"].split(";")))
        # Else Windows calls every user an administrator.
        self.assertEqual(properties["MSIUSEREALADMINDETECTION"], "1")
        self.assertEqual(properties["ALLUSERS"], "1")
        self.assertEqual(properties["UpgradeCode"], msi.UPGRADE_CODE)
        self.assertEqual(properties["ProductCode"], msi.product_code(VERSION))
        values = {row[3]: row[4] for row in table(MSI, "Registry").values()}
        self.assertEqual(values["EventMessageFile"], "#%[#LwExe]")
        self.assertEqual(values["TypesSupported"], "#7")
        # Read back from the 64-bit view, raw; deleted with the product.
        locators = table(MSI, "RegLocator")
        searched = {row[0]: locators[row[1]] for row in table(MSI, "AppSearch").values()}
        self.assertEqual({p: row[1:] for p, row in searched.items()},
                         {msi.saved(name): ["2", msi.SETTINGS_KEY, value, "18"]
                          for name, value, _ in msi.SETTINGS})
        self.assertIn([msi.SETTINGS_KEY, "-"],
                      [row[2:4] for row in table(MSI, "Registry").values()])

    def test_same_source_same_tables(self):
        work = tempfile.mkdtemp(prefix="lw-msi-tables-")
        self.addCleanup(shutil.rmtree, work, True)
        again = os.path.join(work, "again.msi")
        epoch = 1700000000
        os.environ["SOURCE_DATE_EPOCH"] = str(epoch)
        try:
            msi.build_msi(package_files(), HELPERS, VERSION, again)
        finally:
            del os.environ["SOURCE_DATE_EPOCH"]
        names = subprocess.run(["msiinfo", "tables", MSI], check=True, capture_output=True,
                               text=True).stdout.split()
        for name in names:
            if name in ("_SummaryInformation", "_ForceCodepage"):
                continue
            with self.subTest(name):
                self.assertEqual(table(again, name), table(MSI, name))
        # The same summary but for its two times, which come from
        # SOURCE_DATE_EPOCH (tools/package: else the last commit's time).
        summary = [subprocess.run(["msiinfo", "suminfo", path], check=True, capture_output=True,
                                  text=True).stdout.splitlines() for path in (MSI, again)]
        times = [line for line in summary[1] if line.startswith(("Created:", "Last saved:"))]
        self.assertEqual(times, ["Created: " + time.ctime(epoch),
                                 "Last saved: " + time.ctime(epoch)])
        self.assertEqual([line for line in summary[0] if not line.startswith(("Created:", "Last"))],
                         [line for line in summary[1] if not line.startswith(("Created:", "Last"))])


class WineInstallTest(unittest.TestCase):
    def setUp(self):
        lw.require_sandbox()
        for path in (MSI, PACKAGE) + tuple(os.path.join(HELPERS, name) for _, name in msi.HELPERS):
            if not os.path.isfile(path):
                raise AssertionError("missing %r: run tools/package first" % path)
        self.dir = tempfile.mkdtemp(prefix="lw-msi-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.folder = os.path.join(drive_c, "Program Files", "linewatcher")
        self.task = os.path.join(drive_c, "windows", "system32", "tasks", "linewatcher")
        self.addCleanup(self.clean_machine)
        self.logs = 0

    def clean_machine(self):
        for version in (VERSION, newer_version()):
            self.msiexec("/x", msi.product_code(version))
        subprocess.run([lw.EMULATOR, "schtasks", "/Delete", "/TN", "linewatcher", "/F"],
                       capture_output=True, stdin=subprocess.DEVNULL)
        shutil.rmtree(self.folder, True)

    def msiexec(self, *args):
        """(exit code, the /l*v log's text)."""
        self.logs += 1
        log = os.path.join(self.dir, "msiexec-%d.log" % self.logs)
        proc = subprocess.run([lw.EMULATOR, "msiexec", *args, "/qn", "/l*v", "Z:" + log.replace(
            "/", "\\")], capture_output=True, timeout=300, stdin=subprocess.DEVNULL,
            env=dict(os.environ, LANG="ru_RU.UTF-8"))
        text = ""
        if os.path.exists(log):
            with open(log, "rb") as f:
                text = f.read().decode(lw.ANSI, "replace")
        return proc.returncode, text

    def install(self, path, *properties, code=0):
        rc, log = self.msiexec("/i", "Z:" + path.replace("/", "\\"), *properties)
        self.assertEqual(rc, code, "msiexec %s: exit %d; its log:\n%s" % (properties, rc, log))
        return log

    def build(self, version, variant="", extra_actions=()):
        path = os.path.join(self.dir, "linewatcher-%s%s-x64.msi" % (version, variant))
        msi.build_msi(package_files(), HELPERS, version, path, extra_actions, variant)
        return path

    def registered_arguments(self):
        """The task's arguments as registered, and as the scripts read them."""
        self.assertTrue(os.path.exists(self.task), "no task registered")
        with open(os.path.join(self.folder, "linewatcher-task-registered.xml"), "rb") as f:
            xml = f.read()
        self.assertTrue(xml.startswith(b"\xff\xfe"))
        xml = xml[2:].decode("utf-16-le")
        self.assertIn("<Command>C:\\Program Files\\linewatcher\\linewatcher.exe</Command>", xml)
        self.assertIn("<WorkingDirectory>C:\\Program Files\\linewatcher</WorkingDirectory>", xml)
        self.registered_interval = xml.split("<Interval>")[1].split("</Interval>")[0]
        arguments = xml.split("<Arguments>")[1].split("</Arguments>")[0]
        with open(os.path.join(self.folder, "linewatcher-arguments.txt"), "rb") as f:
            self.assertEqual(f.read(), arguments.encode("ascii") + b"\r\n")
        return arguments

    def registry_has(self, key):
        return subprocess.run([lw.EMULATOR, "reg", "query", key], capture_output=True,
                              stdin=subprocess.DEVNULL).returncode == 0

    def installed_products(self):
        return {v for v in (VERSION, newer_version())
                if self.registry_has(UNINSTALL_KEY + "\\" + msi.product_code(v))}

    def program_files(self):
        found = {}
        for name in sorted(os.listdir(self.folder)):
            if name in PROGRAM_FILES:
                with open(os.path.join(self.folder, name), "rb") as f:
                    found[name] = f.read()
        return found

    def run_installed(self, code=0):
        """The run script's run against a UPS on COM3: (console, commands)."""
        proc, ups = rig.run_script_with_ups(self, self.folder)
        self.assertEqual(proc.returncode, code, proc.stdout + proc.stderr)
        return proc.stdout.decode(lw.ANSI, "replace"), ups.commands()

    def run_unwritable(self, bits=None):
        """The run script's run when the folder may not be written, which
        must leave the folder as it was: (console, commands)."""
        probe = os.path.join(self.folder, "linewatcher-run.probe")
        open(probe, "w").close()
        before = sorted(os.listdir(self.folder))
        proc, ups = rig.run_script_with_ups(self, self.folder,
                                            options=["--bits", bits] if bits else ())
        self.assertEqual(proc.returncode, 2, proc.stdout + proc.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), before)
        os.unlink(probe)
        return proc.stdout.decode(lw.ANSI, "replace"), ups.commands()

    def remembered(self):
        """The settings key's values as reg prints them, or None."""
        proc = subprocess.run([lw.EMULATOR, "reg", "query", SETTINGS_KEY], capture_output=True,
                              stdin=subprocess.DEVNULL)
        if proc.returncode != 0:
            return None
        lines = proc.stdout.decode(lw.ANSI, "replace").splitlines()
        return dict(line.split()[0::2] for line in lines if "REG_SZ" in line)

    def test_install_change_repair_upgrade_downgrade_uninstall(self):
        self.install(MSI, "PORT=com3", "METRICS=1", "PAGE=1")
        self.assertEqual(set(os.listdir(self.folder)), INSTALLED)
        self.assertEqual(self.registered_arguments(), ALL_THREE)
        self.assertEqual(self.registered_interval, "PT5M")
        self.assertEqual(self.remembered(), {
            "Port": "COM3", "Metrics": "1", "Page": "1", "EventLog": "1", "PowerOff": "OFF",
            "Interval": "DEFAULT", "Readers": USERS})
        self.assertEqual(self.installed_products(), {VERSION})
        self.assertTrue(self.registry_has(EVENT_SOURCE))
        query = subprocess.run([lw.EMULATOR, "reg", "query", EVENT_SOURCE], capture_output=True,
                               stdin=subprocess.DEVNULL).stdout.decode(lw.ANSI, "replace")
        self.assertRegex(query, r"EventMessageFile\s+REG_EXPAND_SZ\s+C:\\Program Files\\"
                                r"linewatcher\\linewatcher\.exe")
        self.assertRegex(query, r"TypesSupported\s+REG_DWORD\s+0x7")

        # Who may not write in the folder (a user without elevation; here a
        # file in the way of the folder the script makes to find out) sees
        # the status and is told why no file is written; the events are
        # left to the task (no state record tried either).
        console, commands = self.run_unwritable()
        self.assertIn("В этом окне нет права записи в папку C:\\Program Files\\linewatcher\\",
                      console)
        self.assertIn('IPPON UPS на порту "COM3"', console)
        self.assertEqual(commands[:2], ["Q1", "Q"])

        console, commands = self.run_installed()
        self.assertNotIn("нет права записи", console)
        self.assertEqual(commands[:2], ["Q1", "Q"])
        self.assertEqual(set(self.program_files()), PROGRAM_FILES)
        written = self.program_files()

        # The port changed later with one property; the others stay. A
        # repair and an upgrade given none keep them all.
        with_com5 = ALL_THREE.replace("COM3", "COM5")
        for properties in (["PORT=COM5"], ["REINSTALL=ALL", "REINSTALLMODE=omus"]):
            with self.subTest(properties):
                self.install(MSI, *properties)
                self.assertEqual(self.registered_arguments(), with_com5)
                self.assertEqual(set(os.listdir(self.folder)), INSTALLED | PROGRAM_FILES)
        newer = self.build(newer_version())
        self.install(newer)
        self.assertEqual(self.installed_products(), {newer_version()})
        self.assertEqual(self.registered_arguments(), with_com5)
        self.assertEqual(self.remembered()["Port"], "COM5")
        self.assertEqual(self.program_files(), written)

        with open(os.path.join(self.folder, "linewatcher-task-registered.xml"), "rb") as f:
            before = f.read()
        log = self.install(MSI, "PORT=COM9", code=FAILED)
        self.assertIn(msi.NEWER_INSTALLED, log)
        self.assertEqual(self.installed_products(), {newer_version()})
        with open(os.path.join(self.folder, "linewatcher-task-registered.xml"), "rb") as f:
            self.assertEqual(f.read(), before)

        rc, log = self.msiexec("/x", "Z:" + newer.replace("/", "\\"))
        self.assertEqual(rc, 0, log)
        self.assertFalse(os.path.exists(self.task))
        self.assertEqual(self.installed_products(), set())
        self.assertFalse(self.registry_has(EVENT_SOURCE))
        self.assertIsNone(self.remembered())
        self.assertEqual(set(os.listdir(self.folder)), PROGRAM_FILES)
        self.assertEqual(self.program_files(), written)

    def test_settings_power_off_interval_and_clearing_on_purpose(self):
        # Power-off without an interval: every minute.
        self.install(MSI, "PORT=COM3", "METRICS=1", "PAGE=1", "POWEROFF=5", "EVENTLOG=0")
        self.assertEqual(self.registered_arguments(), ALL_THREE.replace(
            " event_log=true", " power_off=5"))
        self.assertEqual(self.registered_interval, "PT1M")
        # On battery, a run that may not write schedules no power-off: it
        # could not remember it as its own, to cancel it when the mains
        # return.
        console, _ = self.run_unwritable(bits="10001000")
        self.assertIn("UPS Status.Utility  : 1=Fail", console)
        self.assertNotIn("Выключение компьютера", console)
        # Each cleared on purpose; the interval chosen, the readers named.
        self.install(MSI, "PORT=auto", "METRICS=0", "POWEROFF=off", "INTERVAL=10",
                     "READERS=S-1-5-21-1-2-3-1010")
        self.assertEqual(self.registered_arguments(),
                         BASE + " html_file_name=ups.html html_readers=S-1-5-21-1-2-3-1010")
        self.assertEqual(self.registered_interval, "PT10M")
        self.install(MSI, "POWEROFF=0", "INTERVAL=default", "PAGE=0", "EVENTLOG=1")
        self.assertEqual(self.registered_arguments(), BASE + " event_log=true power_off=0")
        self.assertEqual(self.registered_interval, "PT1M")
        # Readers named as Windows names them: the SID is what the task
        # gets and what is remembered.
        for name, sid in (("Users", USERS), ("BUILTIN\\Administrators", "S-1-5-32-544"),
                          ("s-1-5-32-545", USERS)):
            with self.subTest(name):
                log = self.install(MSI, "PAGE=1", "READERS=" + name)
                self.assertIn('READERS "%s" = %s' % (name, sid), log)
                self.assertEqual(self.registered_arguments(), BASE + " html_file_name=ups.html "
                                 "html_readers=%s event_log=true power_off=0" % sid)
                self.assertEqual(self.remembered()["Readers"], sid)

    def test_maintenance_by_someone_else_keeps_the_settings_and_says_so(self):
        # The test's MSI takes the administrator's flag away, as Windows
        # does for a standard user's repair (MSIUSEREALADMINDETECTION).
        not_admin = self.build(VERSION, "-not-admin", [
            ("LwTestNotAdmin", msi.TYPE_SET_PROPERTY, "AdminUser", None, 60, None)])
        log = self.install(not_admin, "PORT=COM3", "METRICS=1", "PAGE=1")
        self.assertNotIn(msi.SETTINGS_KEPT, log)
        self.assertEqual(self.registered_arguments(), ALL_THREE)
        remembered = self.remembered()
        for properties in (["PORT=COM9", "EVENTLOG=0"],
                           ["PORT=COM9", "METRICS=0", "PAGE=0", "EVENTLOG=0", "POWEROFF=1",
                            "INTERVAL=7", "READERS=S-1-1-0"],
                           ["REINSTALL=ALL", "REINSTALLMODE=omus", "POWEROFF=1", "PORT=x"]):
            with self.subTest(properties):
                log = self.install(not_admin, *properties)
                self.assertIn(msi.SETTINGS_KEPT, log)
                self.assertEqual(self.registered_arguments(), ALL_THREE)
                self.assertEqual(self.registered_interval, "PT5M")
                self.assertEqual(self.remembered(), remembered)

    def test_refused_values_change_nothing(self):
        # As msiexec reads them: "" inside quotes is one quote.
        ports = ("COM0", "COM257", "COM03", "LPT1", "COM3 x", "COM3&echo x", "\\\\.\\COM3",
                 '""""', "COM3" * 75)
        cases = ([("PORT=" + port, msi.PORT_REFUSED) for port in ports] +
                 [("INTERVAL=" + n, msi.INTERVAL_REFUSED) for n in ("0", "61", "x", "5x")] +
                 [("POWEROFF=" + n, msi.POWER_OFF_REFUSED) for n in ("x", "61", "-1")] +
                 [("READERS=" + r, msi.READERS_REFUSED)
                  for r in ("no such group", "BUILTIN", "S-1-5", "S-1-5 x", "S-1-5-32-545x",
                            'S-1-5-32-545""x', "S-1-5-32-545 Users")])
        for setting, message in cases:
            with self.subTest(setting):
                log = self.install(MSI, setting, code=FAILED)
                self.assertIn(message, log)
                self.assertFalse(os.path.exists(self.folder))
                self.assertFalse(os.path.exists(self.task))
                self.assertEqual(self.installed_products(), set())
                self.assertIsNone(self.remembered())

    def test_install_failing_after_the_task_was_made_leaves_no_task(self):
        failing = self.build(VERSION, "-failing", [(
            "LwTestFail", msi.TYPE_EXE_IN_DIRECTORY | msi.ELEVATED, "System64Folder",
            '"[System64Folder]cmd.exe" /d /c exit 7', 5050, None)])
        rc, log = self.msiexec("/i", "Z:" + failing.replace("/", "\\"), "PORT=COM3")
        # Windows ends it with 1603; Wine with 1627 (function failed).
        self.assertNotEqual(rc, 0, log)
        self.assertIn("LwTaskCreate", log)
        self.assertIn("LwTaskRollback", log)
        self.assertFalse(os.path.exists(self.task))
        self.assertFalse(os.path.exists(self.folder))
        self.assertEqual(self.installed_products(), set())
        self.assertIsNone(self.remembered())

    def test_change_failing_puts_the_settings_and_the_task_back(self):
        # The test's MSI fails on a maintenance run only, after the
        # settings were remembered and the task made anew.
        failing = self.build(VERSION, "-failing-later", [(
            "LwTestFail", msi.TYPE_EXE_IN_DIRECTORY | msi.ELEVATED, "System64Folder",
            '"[System64Folder]cmd.exe" /d /c exit 7', 5050, "Installed")])
        self.install(failing, "PORT=COM3", "METRICS=1")
        remembered = self.remembered()
        rc, log = self.msiexec("/i", "Z:" + failing.replace("/", "\\"), "PORT=COM9", "METRICS=0")
        self.assertNotEqual(rc, 0, log)
        self.assertIn("LwRemember", log)
        self.assertEqual(self.remembered(), remembered)
        self.assertEqual(self.registered_arguments(), ALL_THREE.replace(
            " html_file_name=ups.html html_readers=" + USERS, ""))
        self.assertEqual(set(os.listdir(self.folder)), INSTALLED)

    def test_removal_for_an_upgrade_keeps_the_task(self):
        self.install(MSI)  # no PORT: the program searches
        self.assertEqual(self.registered_arguments(), BASE + " event_log=true")
        rc, log = self.msiexec("/x", msi.product_code(VERSION),
                               "UPGRADINGPRODUCTCODE=" + msi.product_code(newer_version()))
        self.assertEqual(rc, 0, log)
        self.assertTrue(os.path.exists(self.task))
        self.assertEqual(self.installed_products(), set())


if __name__ == "__main__":
    unittest.main()
