"""The Windows release package as an administrator gets it: unpacked into
an empty folder, its sample .cmd run under Wine against a simulated UPS;
the resources of its program, the form of its text files, the task and
the guide telling the same command line, and the hashes and modes that
let it be checked and unpacked anywhere."""
import os
import stat
import struct
import shutil
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

import lw
import pe_resources
import rig
from ups_case import report

PACKAGE = os.environ.get("LW_PACKAGE", "")
VERSION = os.environ.get("LW_VERSION", "")
SCRIPTS = {"linewatcher-run.cmd", "linewatcher-check.cmd"}
# What cmd reads, with CR LF: the scripts, in the OEM code page of a
# Russian Windows, and the arguments they run, in ASCII.
CMD_TEXTS = SCRIPTS | {"linewatcher-arguments.txt"}
SCRIPT_CODE_PAGE = "cp866"
CONTENTS = {"linewatcher.exe", "rukovodstvo.txt", "linewatcher-task.xml", "README.md",
            "LICENSE.txt", "SHA256SUMS"} | CMD_TEXTS
TASK_NS = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
SUPPORTED_OS = {  # Windows 7, 8, 8.1, 10 and 11
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(PACKAGE):
            raise AssertionError("no package at %r: run tools/package first" % PACKAGE)
        with zipfile.ZipFile(PACKAGE) as z:
            cls.files = {name: z.read(name) for name in z.namelist()}

    def setUp(self):
        lw.require_sandbox()
        self.dir = tempfile.mkdtemp(prefix="lw-package-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def text(self, name, encoding):
        return self.files[name].decode(encoding)

    def test_holds_the_program_guide_scripts_readme_and_licence(self):
        self.assertEqual(set(self.files), CONTENTS)
        self.assertIn(b"MIT License", self.files["LICENSE.txt"])

    def test_unpacked_sample_cmd_finds_the_ups_and_writes_both_files_beside_it(self):
        with zipfile.ZipFile(PACKAGE) as z:
            z.extractall(self.dir)
        proc, ups = rig.run_script_with_ups(self, self.dir)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        console = proc.stdout.decode(lw.ANSI).split("\r\n")
        self.assertEqual(console[1], "linewatcher %s by the linewatcher developers, "
                                     "released 15.12.2026" % VERSION)
        self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
        self.assertEqual(set(os.listdir(self.dir)), CONTENTS | {"ups.log", "ups.log.lock", "ups.txt"})
        with open(os.path.join(self.dir, "ups.txt"), "rb") as f:
            self.assertEqual(lw.mask(f.read()), lw.report_bytes(report("COM3", "00001000")))
        with open(os.path.join(self.dir, "ups.log"), "rb") as f:
            log = lw.mask(f.read()).decode(lw.ANSI)
        self.assertIn('TS IPPON UPS на порту "COM3"\r\n', log)
        self.assertTrue(log.endswith("TS Завершение работы ...\r\n"))

    def test_check_script_ends_with_one_verdict_in_the_pages_words(self):
        folder = "Z:" + self.dir.replace("/", "\\") + "\\"
        files = "; журнал, отчёт и другие файлы - в папке " + folder
        cases = ((["--bits", "00001000"], "Итог: Питание от сети, порт COM3" + files),
                 (["--bits", "10001000"], "Итог: Работа от батареи, порт COM3" + files),
                 (["--bits", "11001000"], "Итог: Батарея разряжена, порт COM3" + files),
                 (["--bits", "00011000"], "Итог: Неисправность UPS, порт COM3" + files),
                 (["--bits", "10011000"], "Итог: Неисправность UPS, порт COM3" + files),
                 # The UPS's bytes in the report are never cmd's to parse
                 # (which Windows' cmd would do; Wine's skips a false if).
                 (["--bits", "00001000", "--ip", '2")&5', "--op", "2)&5.", "--ip-fault",
                   "%PATH"],
                  "Итог: Питание от сети, порт COM3" + files),
                 (["--silent"], "Итог: UPS не отвечает - этот запуск его не нашёл. Что "
                  "проверить - раздел 9 руководства rukovodstvo.txt; журнал работы - %sups.log"
                  % folder))
        with zipfile.ZipFile(PACKAGE) as z:
            z.extractall(self.dir)
        for options, verdict in cases:
            with self.subTest(options):
                proc, _ = rig.run_script_with_ups(self, self.dir, "linewatcher-check.cmd",
                                                  options=options)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                console = proc.stdout.decode(lw.ANSI).split("\r\n")
                self.assertEqual([line for line in console if line.startswith("Итог")],
                                 [verdict])
                # It comes after the run's last line.
                end = max(i for i, l in enumerate(console) if l.endswith("Завершение работы ..."))
                self.assertLess(end, console.index(verdict))

    def test_program_carries_its_version_block_and_manifest(self):
        found = pe_resources.resources(self.files["linewatcher.exe"])
        version = [found[k] for k in found if k[0] == pe_resources.RT_VERSION]
        manifest = [found[k] for k in found if k[0] == pe_resources.RT_MANIFEST]
        self.assertEqual((len(version), len(manifest)), (1, 1))

        numbers = tuple(int(n) for n in VERSION.split(".")) + (0,)
        file_version, product_version, strings = pe_resources.version_info(version[0])
        self.assertEqual((file_version, product_version), (numbers, numbers))
        self.assertEqual(strings["FileVersion"], VERSION)
        self.assertEqual(strings["ProductVersion"], VERSION)
        self.assertEqual(strings["CompanyName"], "linewatcher developers")
        self.assertEqual(strings["ProductName"], "linewatcher")
        self.assertEqual(strings["OriginalFilename"], "linewatcher.exe")
        self.assertIn("linewatcher developers", strings["LegalCopyright"])
        self.assertTrue(strings["FileDescription"])

        root = ET.fromstring(manifest[0])
        levels = [e.attrib for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
        self.assertEqual(levels, [{"level": "asInvoker", "uiAccess": "false"}])
        self.assertEqual({e.attrib["Id"] for e in root.iter() if e.tag.endswith("}supportedOS")},
                         SUPPORTED_OS)

    def test_text_files_in_the_forms_windows_tools_read(self):
        guide = self.files["rukovodstvo.txt"]
        self.assertTrue(guide.startswith(b"\xef\xbb\xbf"))
        guide.decode("utf-8")
        for script in CMD_TEXTS:
            with self.subTest(script):
                self.files[script].decode("ascii" if script not in SCRIPTS else SCRIPT_CODE_PAGE)
                self.assertEqual(self.files[script].count(b"\n"),
                                 self.files[script].count(b"\r\n"))
        cmd = self.files["linewatcher-run.cmd"]
        task = self.files["linewatcher-task.xml"]
        self.assertTrue(task.startswith(b"\xff\xfe"))
        self.assertTrue(task[2:].decode("utf-16-le").startswith(
            '<?xml version="1.0" encoding="UTF-16"?>\r\n'))
        for name, data, newline in (("guide", guide, b"\n"), ("cmd", cmd, b"\n"),
                                    ("task", task, "\n".encode("utf-16-le"))):
            with self.subTest(name):
                cr = b"\r" if newline == b"\n" else "\r".encode("utf-16-le")
                self.assertEqual(data.count(newline), data.count(cr + newline))
                self.assertGreater(data.count(newline), 3)

    def test_task_and_cmd_run_the_command_line_the_guide_gives(self):
        task = ET.fromstring(self.files["linewatcher-task.xml"])  # by its declared encoding
        command = task.find("t:Actions/t:Exec/t:Command", TASK_NS).text
        arguments = task.find("t:Actions/t:Exec/t:Arguments", TASK_NS).text
        folder = task.find("t:Actions/t:Exec/t:WorkingDirectory", TASK_NS).text
        self.assertEqual((command, folder), (r"C:\linewatcher\linewatcher.exe", r"C:\linewatcher"))
        self.assertEqual(task.find("t:Principals/t:Principal/t:UserId", TASK_NS).text, "S-1-5-18")
        self.assertEqual(task.find("t:Triggers/t:TimeTrigger/t:Repetition/t:Interval",
                                   TASK_NS).text, "PT5M")

        guide = self.text("rukovodstvo.txt", "utf-8-sig").split("\r\n")
        line = command + " " + arguments
        self.assertIn("    " + line, guide)
        schtasks = [l for l in guide if l.lstrip().startswith("schtasks /Create") and "/TR" in l]
        self.assertEqual(len(schtasks), 3)  # as SYSTEM, the same for a folder with spaces, as a user
        for entry in schtasks:
            self.assertIn('/SC MINUTE /MO 5', entry)
        plain, spaces, user = schtasks
        for entry in (plain, user):
            self.assertIn('/TR "%s"' % line, entry)
        self.assertIn('/TR "\\"D:\\UPS tools\\linewatcher\\linewatcher.exe\\" %s"' % arguments,
                      spaces)
        self.assertIn("    Аргументы:    " + arguments, guide)
        self.assertIn("    Рабочая папка: " + folder, guide)

        # The scripts run the template's arguments, which the ZIP carries
        # in the one file they read.
        self.assertEqual(self.text("linewatcher-arguments.txt", "ascii"), arguments + "\r\n")
        run = self.text("linewatcher-run.cmd", SCRIPT_CODE_PAGE).split("\r\n")
        self.assertIn("if exist linewatcher-arguments.txt set /p ARGS=<linewatcher-arguments.txt",
                      run)
        self.assertIn("linewatcher.exe %ARGS%", run)
        # Only the one for people waits for a key: a scheduler's run must end.
        check = self.text("linewatcher-check.cmd", SCRIPT_CODE_PAGE).split("\r\n")
        self.assertEqual([l for l in check if not l.startswith("rem ")],
                         ["@echo off", 'call "%~dp0linewatcher-run.cmd" verdict', "pause", ""])
        self.assertNotIn("pause", run)

    def test_sha256sums_check_beside_the_package_and_inside_it(self):
        folder = os.path.dirname(PACKAGE)
        with open(os.path.join(folder, "SHA256SUMS")) as f:
            named = [line.split("  ", 1)[1].rstrip("\n") for line in f]
        # Every artifact of this version, the ZIP among them.
        made = {n for n in os.listdir(folder) if n.startswith("linewatcher-%s-" % VERSION)}
        self.assertIn(os.path.basename(PACKAGE), made)
        self.assertEqual(set(named), made)
        subprocess.run(["sha256sum", "--quiet", "--strict", "-c", "SHA256SUMS"], cwd=folder,
                       check=True)

        subprocess.run(["unzip", "-q", PACKAGE, "-d", self.dir], check=True)
        with open(os.path.join(self.dir, "SHA256SUMS")) as f:
            inside = [line.split("  ", 1)[1].rstrip("\n") for line in f]
        self.assertEqual(sorted(inside), sorted(CONTENTS - {"SHA256SUMS"}))
        subprocess.run(["sha256sum", "--quiet", "--strict", "-c", "SHA256SUMS"], cwd=self.dir,
                       check=True)

    def test_entries_and_program_carry_unix_modes_and_the_commits_time(self):
        want = {name: 0o755 if name in SCRIPTS else 0o644 for name in CONTENTS}
        with zipfile.ZipFile(PACKAGE) as z:
            entries = z.infolist()
        self.assertEqual({e.filename: (e.create_system, e.external_attr >> 16) for e in entries},
                         {name: (3, stat.S_IFREG | mode) for name, mode in want.items()})
        subprocess.run(["unzip", "-q", PACKAGE, "-d", self.dir], check=True)
        self.assertEqual({name: stat.S_IMODE(os.stat(os.path.join(self.dir, name)).st_mode)
                          for name in os.listdir(self.dir)}, want)

        epoch = os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
            ["git", "log", "-1", "--format=%ct"], cwd=os.environ["LW_SOURCE_DIR"], check=True,
            capture_output=True, text=True).stdout
        commit = time.gmtime(int(epoch))[:6]
        self.assertEqual({e.date_time for e in entries}, {commit[:5] + (commit[5] // 2 * 2,)},
                         "run tools/package again after a commit")
        exe = self.files["linewatcher.exe"]
        pe = struct.unpack_from("<I", exe, 0x3C)[0]
        self.assertEqual(struct.unpack_from("<I", exe, pe + 8)[0], int(epoch))  # the PE header's


if __name__ == "__main__":
    unittest.main()
