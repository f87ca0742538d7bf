"""Builds linewatcher's MSI: wixl lays out the files, the component and the
registry, then msibuild adds what wixl does not write (it drops custom
actions of most types, Secure properties and upgrade scheduling without a
word), and the summary's two times are set from SOURCE_DATE_EPOCH.

    build_msi(files, helpers, version, out_path)

files maps each installed name to its bytes (as the ZIP carries them);
helpers is the folder holding the two helpers carried in the Binary
table: task_setup.exe and readers_action.dll. ProductCode and PackageCode
are derived from the version, so one source gives the same tables; the
UpgradeCode never changes.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import uuid

UPGRADE_CODE = "{6D1C6F58-2C2B-4D0B-9E3C-2B86E1E52E7A}"
# Codes made from this namespace and a name: the same name, the same code.
NAMESPACE = uuid.UUID(UPGRADE_CODE)
# The database's code page: the messages below are Russian.
CODEPAGE = 1251
# The settings, each a public property: the registry value under
# SETTINGS_KEY that remembers it, and its value when none is given or
# remembered. PORT=AUTO, METRICS=0, PAGE=0, POWEROFF=OFF, INTERVAL=DEFAULT
# put a setting back to that.
SETTINGS = (("PORT", "Port", "AUTO"), ("METRICS", "Metrics", "0"), ("PAGE", "Page", "0"),
            ("EVENTLOG", "EventLog", "1"), ("POWEROFF", "PowerOff", "OFF"),
            ("INTERVAL", "Interval", "DEFAULT"), ("READERS", "Readers", "S-1-5-32-545"))
PROPERTIES = tuple(name for name, _, _ in SETTINGS)
SETTINGS_KEY = r"Software\linewatcher"
PORTS = range(1, 257)
POWER_OFF_MINUTES = range(0, 61)
INTERVALS = range(1, 61)
# How often the task runs when no INTERVAL is set: every minute when the
# program may power the computer off, so that a low battery is seen soon.
DEFAULT_INTERVAL, POWER_OFF_INTERVAL = 5, 1
TASK = "linewatcher"
TASK_TEMPLATE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                             "contrib", "windows", "linewatcher-task.xml")
# The ZIP's files that the MSI leaves out: it writes its own arguments, and
# its helper carries the task template, which names the ZIP's folder.
ZIP_ONLY = ("linewatcher-arguments.txt", "linewatcher-task.xml")
# What the helper writes beside the program.
REGISTERED_TASK = "linewatcher-task-registered.xml"
ARGUMENTS_FILE = "linewatcher-arguments.txt"
# What the helper had written before, kept while a change or repair runs.
PREVIOUS = ".previous"
EVENT_SOURCE = r"SYSTEM\CurrentControlSet\Services\EventLog\Application\linewatcher"

PORT_REFUSED = ("Значение PORT не подходит: нужен порт от COM1 до COM256 (буквы любого "
                "регистра, без ведущих нулей) или AUTO, чтобы программа искала ИБП сама. "
                "Ничего не изменено.")
POWER_OFF_REFUSED = ("Значение POWEROFF не подходит: нужно число минут от 0 до 60 или OFF, "
                     "чтобы не выключать компьютер. Ничего не изменено.")
INTERVAL_REFUSED = ("Значение INTERVAL не подходит: нужно число минут от 1 до 60 или DEFAULT. "
                    "Ничего не изменено.")
READERS_REFUSED = ("Значение READERS не подходит: нужна группа или учётная запись, которую "
                   "знает Windows (например, Users или Пользователи), или её SID вида "
                   "S-1-5-32-545. Ничего не изменено.")
NEWER_INSTALLED = ("Уже установлена более новая версия linewatcher. Чтобы поставить эту, "
                   "сначала удалите ту. Ничего не изменено.")
SETTINGS_KEPT = ("Настройки linewatcher не изменены: их меняет только администратор. "
                 "Задание зарегистрировано снова с запомненными настройками.")
REFUSALS = (("LwNewerInstalled", NEWER_INSTALLED), ("LwPortRefused", PORT_REFUSED),
            ("LwPowerOffRefused", POWER_OFF_REFUSED), ("LwIntervalRefused", INTERVAL_REFUSED),
            ("LwReadersRefused", READERS_REFUSED))

# The helpers in the Binary table: their keys and their files' names.
HELPERS = (("LwTaskSetup", "task_setup.exe"), ("LwReadersAction", "readers_action.dll"))

# Custom action types: the source and target kinds, and their options.
TYPE_DLL_IN_BINARY = 1
TYPE_EXE_IN_BINARY = 2
TYPE_ERROR = 19
TYPE_EXE_IN_DIRECTORY = 34
TYPE_SET_PROPERTY = 51
IGNORE_EXIT_CODE = 0x40
ROLLBACK = 0x100
COMMIT = 0x200
DEFERRED = 0x400
NO_IMPERSONATION = 0x800
ELEVATED = DEFERRED | NO_IMPERSONATION

NOT_REMOVING = 'NOT REMOVE~="ALL"'
# In a 64-bit package SystemFolder is still the 32-bit one (SysWOW64).
SCHTASKS = '"[System64Folder]schtasks.exe"'
DELETE_TASK = SCHTASKS + " /Delete /TN %s /F" % TASK
CMD = '"[System64Folder]cmd.exe" /d /c '


def task_template_arguments():
    """The arguments of the ZIP's task template: the one place the task's
    defaults are written. The MSI's task has them all but the port."""
    with open(TASK_TEMPLATE, encoding="utf-8") as f:
        return re.search(r"<Arguments>([ -~]*)</Arguments>", f.read()).group(1)


BASE_ARGUMENTS = " ".join(word for word in task_template_arguments().split()
                          if not word.startswith("use_port="))


def saved(name):
    """The public property that AppSearch fills with the remembered value."""
    return "LWSAVED" + name


def private(value_name):
    return "Lw" + value_name


def code(*names):
    return "{%s}" % str(uuid.uuid5(NAMESPACE, " ".join(names))).upper()


def product_code(version):
    return code("product", version)


def package_code(version, variant=""):
    return code("package", version, variant)


def set_property(name, property_name, value, sequence, condition=None):
    return (name, TYPE_SET_PROPERTY, property_name, value, sequence, condition)


def remember_command(values):
    """cmd's line that writes `values` ((name, value) pairs) under
    SETTINGS_KEY, stopping at the first that fails."""
    return CMD + " && ".join('reg add "HKLM\\%s" /v %s /t REG_SZ /d "%s" /f'
                             % (SETTINGS_KEY, name, value) for name, value in values)


def settings_actions():
    """Each setting's value in a private property Lw<name>: its default,
    then the remembered one, then the one given to this command, taken
    only from an administrator (AdminUser, real with
    MSIUSEREALADMINDETECTION) or when nothing is remembered yet. Then each
    is checked against its one list of values, normalised into
    Lw<name>Ok; a value outside it leaves that empty, which ends the
    install below. Anyone else's maintenance run keeps the remembered ones,
    and its log says so (LwSettingsKept's text)."""
    actions = [set_property("LwMayChange", "LwMayChange", "1", 99,
                            "AdminUser OR NOT %s" % saved("PORT"))]
    for name, value_name, default in SETTINGS:
        lw = private(value_name)
        actions += [set_property(lw + "Default", lw, default, 100),
                    set_property(lw + "Saved", lw, "[%s]" % saved(name), 101, saved(name))]
    given = "%s AND LwMayChange"
    actions += [
        set_property("LwPortGiven", "LwPort", "[PORT]", 102, given % "PORT"),
        set_property("LwMetricsGiven", "LwMetrics", "0", 102, given % "METRICS"),
        set_property("LwMetricsOn", "LwMetrics", "1", 103, given % 'METRICS="1"'),
        set_property("LwPageGiven", "LwPage", "0", 102, given % "PAGE"),
        set_property("LwPageOn", "LwPage", "1", 103, given % 'PAGE="1"'),
        set_property("LwEventLogGiven", "LwEventLog", "1", 102, given % "EVENTLOG"),
        set_property("LwEventLogOff", "LwEventLog", "0", 103, given % 'EVENTLOG="0"'),
        set_property("LwPowerOffGiven", "LwPowerOff", "[POWEROFF]", 102, given % "POWEROFF"),
        set_property("LwIntervalGiven", "LwInterval", "[INTERVAL]", 102, given % "INTERVAL"),
        set_property("LwReadersGiven", "LwReaders", "[READERS]", 102, given % "READERS"),
        set_property("LwSettingsKept", "LwSettingsKept", "1", 104,
                     "NOT LwMayChange AND (%s)" % " OR ".join(PROPERTIES)),
    ]
    # ~= compares without regard to case: "com3" becomes COM3, and COM03,
    # "COM3 x" or \\.\COM3 match none.
    actions += [set_property("LwPort%d" % n, "LwPortOk", "COM%d" % n, 110,
                             'LwPort~="COM%d"' % n) for n in PORTS]
    actions.append(set_property("LwPortAuto", "LwPortOk", "AUTO", 110, 'LwPort~="AUTO"'))
    actions += [set_property("LwPowerOff%d" % n, "LwPowerOffOk", str(n), 110,
                             'LwPowerOff="%d"' % n) for n in POWER_OFF_MINUTES]
    actions.append(set_property("LwPowerOffOff", "LwPowerOffOk", "OFF", 110,
                                'LwPowerOff~="OFF"'))
    actions += [set_property("LwInterval%d" % n, "LwIntervalOk", str(n), 110,
                             'LwInterval="%d"' % n) for n in INTERVALS]
    actions.append(set_property("LwIntervalNone", "LwIntervalOk", "DEFAULT", 110,
                                'LwInterval~="DEFAULT"'))
    # READERS is checked by readers_action.dll, which puts the SID in
    # Windows' own form in LwReadersOk: the SID given, or the one Windows
    # knows a user, group or built-in group by ("Users", "DOMAIN\\name").
    # Anything else leaves it empty. The program takes only a well-formed
    # SID, and says so once when it is not.
    actions.append(("LwResolveReaders", TYPE_DLL_IN_BINARY | IGNORE_EXIT_CODE, "LwReadersAction",
                    "LwResolveReaders", 110, NOT_REMOVING))
    actions += [
        set_property("LwMinutes", "LwMinutes", str(DEFAULT_INTERVAL), 111),
        set_property("LwMinutesPowerOff", "LwMinutes", str(POWER_OFF_INTERVAL), 112,
                     'LwPowerOffOk AND LwPowerOffOk<>"OFF"'),
        set_property("LwMinutesGiven", "LwMinutes", "[LwIntervalOk]", 113,
                     'LwIntervalOk AND LwIntervalOk<>"DEFAULT"'),
    ]
    return actions


def arguments_actions():
    """The task's arguments put together in LwArgs, a private property
    that no command line sets."""
    return [
        set_property("LwArgs", "LwArgs", BASE_ARGUMENTS, 120),
        set_property("LwArgsMetrics", "LwArgs", "[LwArgs] metrics_file_name=ups.prom", 121,
                     'LwMetrics="1"'),
        set_property("LwArgsPage", "LwArgs", "[LwArgs] html_file_name=ups.html", 122,
                     'LwPage="1"'),
        set_property("LwArgsReaders", "LwArgs", "[LwArgs] html_readers=[LwReadersOk]", 123,
                     'LwPage="1" AND LwReadersOk'),
        set_property("LwArgsEventLog", "LwArgs", "[LwArgs] event_log=true", 124,
                     'LwEventLog<>"0"'),
        set_property("LwArgsPowerOff", "LwArgs", "[LwArgs] power_off=[LwPowerOffOk]", 125,
                     'LwPowerOffOk AND LwPowerOffOk<>"OFF"'),
        set_property("LwArgsPort", "LwArgs", "use_port=[LwPortOk] [LwArgs]", 126,
                     'LwPortOk AND LwPortOk<>"AUTO"'),
    ]


def task_keeping_actions():
    """A change or repair that fails puts back the task it found: the
    helper's two files are copied aside before it writes them anew; a
    rollback (these run in the reverse order) deletes the new ones, puts
    the old ones back and registers the old task again; a finished install
    forgets the copies. A first install has no copies, and its rollback
    deletes the task (LwTaskRollback)."""
    actions = []
    for n, name in enumerate((REGISTERED_TASK, ARGUMENTS_FILE)):
        path = "[INSTALLDIR]" + name
        actions += [
            ("LwTaskKeep%d" % n, TYPE_EXE_IN_DIRECTORY | ELEVATED | IGNORE_EXIT_CODE,
             "System64Folder", CMD + 'if exist "%s" copy /y "%s" "%s%s"' % (path, path, path,
                                                                          PREVIOUS),
             5004 + n, NOT_REMOVING),
            ("LwTaskPutBack%d" % n, TYPE_EXE_IN_DIRECTORY | ELEVATED | ROLLBACK | IGNORE_EXIT_CODE,
             "System64Folder", CMD + 'if exist "%s%s" move /y "%s%s" "%s"' % (path, PREVIOUS, path,
                                                                            PREVIOUS, path),
             5007 + n, NOT_REMOVING),
            ("LwTaskForget%d" % n, TYPE_EXE_IN_DIRECTORY | ELEVATED | COMMIT | IGNORE_EXIT_CODE,
             "System64Folder", CMD + 'del /f /q "%s%s"' % (path, PREVIOUS), 5045 + n,
             NOT_REMOVING),
        ]
    registered = "[INSTALLDIR]" + REGISTERED_TASK
    actions.append(
        ("LwTaskReregister", TYPE_EXE_IN_DIRECTORY | ELEVATED | ROLLBACK | IGNORE_EXIT_CODE,
         "System64Folder", CMD + 'if exist "%s" %s /Create /TN %s /XML "%s" /F' % (
             registered, SCHTASKS, TASK, registered), 5006, NOT_REMOVING))
    return actions


def custom_actions(extra_actions=()):
    """(name, type, source, target, sequence, condition) of each action
    this package adds to InstallExecuteSequence.

    Before any change: the settings are made out (settings_actions) and
    the task's arguments put together; a setting outside its values ends
    the install. The settings are remembered and the task made between
    InstallInitialize and InstallFinalize, as SYSTEM, with a rollback for
    each step; uninstall deletes the task (the remembered settings go with
    the Registry table's row for their key), but not the removal of an
    older version that an upgrade does."""
    actions = settings_actions() + arguments_actions()
    ok = [("Port", "LwPortOk"), ("Metrics", "LwMetrics"), ("Page", "LwPage"),
          ("EventLog", "LwEventLog"), ("PowerOff", "LwPowerOffOk"),
          ("Interval", "LwIntervalOk"), ("Readers", "LwReadersOk")]
    actions += [
        ("LwNewerInstalled", TYPE_ERROR, None, NEWER_INSTALLED, 30, "WIX_DOWNGRADE_DETECTED"),
        ("LwPortRefused", TYPE_ERROR, None, PORT_REFUSED, 130, "NOT LwPortOk AND " + NOT_REMOVING),
        ("LwPowerOffRefused", TYPE_ERROR, None, POWER_OFF_REFUSED, 131,
         "NOT LwPowerOffOk AND " + NOT_REMOVING),
        ("LwIntervalRefused", TYPE_ERROR, None, INTERVAL_REFUSED, 132,
         "NOT LwIntervalOk AND " + NOT_REMOVING),
        ("LwReadersRefused", TYPE_ERROR, None, READERS_REFUSED, 133,
         "NOT LwReadersOk AND " + NOT_REMOVING),
        ("LwTaskDelete", TYPE_EXE_IN_DIRECTORY | ELEVATED | IGNORE_EXIT_CODE, "System64Folder",
         DELETE_TASK, 1550, 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'),
        ("LwTaskFileRollback", TYPE_EXE_IN_DIRECTORY | ELEVATED | ROLLBACK | IGNORE_EXIT_CODE,
         "System64Folder",
         CMD + 'del /f /q "[INSTALLDIR]%s" "[INSTALLDIR]%s"' % (REGISTERED_TASK, ARGUMENTS_FILE),
         5010, NOT_REMOVING),
        # A failed install puts back what was remembered before, or
        # forgets what it wrote.
        ("LwRememberRollback", TYPE_EXE_IN_DIRECTORY | ELEVATED | ROLLBACK | IGNORE_EXIT_CODE,
         "System64Folder",
         remember_command([(name, "[%s]" % saved(prop)) for prop, name, _ in SETTINGS]),
         5012, "%s AND %s" % (saved("PORT"), NOT_REMOVING)),
        ("LwForgetRollback", TYPE_EXE_IN_DIRECTORY | ELEVATED | ROLLBACK | IGNORE_EXIT_CODE,
         "System64Folder", CMD + 'reg delete "HKLM\\%s" /f' % SETTINGS_KEY,
         5013, "NOT %s AND %s" % (saved("PORT"), NOT_REMOVING)),
        ("LwRemember", TYPE_EXE_IN_DIRECTORY | ELEVATED, "System64Folder",
         remember_command([(name, "[%s]" % prop) for name, prop in ok]), 5015, NOT_REMOVING),
        ("LwTaskFile", TYPE_EXE_IN_BINARY | ELEVATED, "LwTaskSetup",
         '"[#LwExe]" [LwMinutes] [LwArgs]', 5020, NOT_REMOVING),
        ("LwTaskRollback", TYPE_EXE_IN_DIRECTORY | ELEVATED | ROLLBACK | IGNORE_EXIT_CODE,
         "System64Folder", DELETE_TASK, 5030, NOT_REMOVING),
        ("LwTaskCreate", TYPE_EXE_IN_DIRECTORY | ELEVATED, "System64Folder",
         SCHTASKS + ' /Create /TN %s /XML "[INSTALLDIR]%s" /F' % (TASK, REGISTERED_TASK),
         5040, NOT_REMOVING),
    ]
    return actions + task_keeping_actions() + list(extra_actions)


def wxs(version, files, variant):
    def attr(text):
        return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
                .replace(">", "&gt;"))

    file_ids = {"linewatcher.exe": "LwExe"}
    file_rows = "\n".join(
        '            <File Id="%s" Name="%s" Source="%s"%s/>'
        % (file_ids.get(name, "LwFile%d" % i), attr(name), attr(path),
           ' KeyPath="yes"' if name == "linewatcher.exe" else "")
        for i, (name, path) in enumerate(sorted(files.items())))
    # The remembered settings, read from the 64-bit view as they are.
    searches = "\n".join(
        '    <Property Id="%s"><RegistrySearch Id="LwSearch%s" Root="HKLM" Key="%s" Name="%s" '
        'Type="raw" Win64="yes"/></Property>' % (saved(name), value_name, SETTINGS_KEY, value_name)
        for name, value_name, _ in SETTINGS)
    return """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product}" Name="linewatcher" Language="1049" Codepage="{codepage}"
           Version="{version}" Manufacturer="linewatcher developers" UpgradeCode="{upgrade}">
    <Package Id="{package}" InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             SummaryCodepage="{codepage}"
             Description="linewatcher {version}"/>
    <Media Id="1" Cabinet="linewatcher.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="-"/>
{binaries}
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="MSIUSEREALADMINDETECTION" Value="1"/>
{searches}
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="System64Folder"/>
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="linewatcher">
          <Component Id="Program" Guid="{component}" Win64="yes">
{files}
            <RegistryValue Root="HKLM" Key="{source}" Name="EventMessageFile" Type="string"
                           Value="[#LwExe]"/>
            <RegistryValue Root="HKLM" Key="{source}" Name="TypesSupported" Type="integer"
                           Value="7"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
      <ComponentRef Id="Program"/>
    </Feature>
  </Product>
</Wix>
""".format(product=product_code(version), package=package_code(version, variant),
           codepage=CODEPAGE, version=version, upgrade=UPGRADE_CODE,
           binaries="\n".join('    <Binary Id="%s" SourceFile="%s"/>' % (key, attr(name))
                               for key, name in HELPERS),
           component=code("component", "Program"), files=file_rows, source=EVENT_SOURCE,
           searches=searches)


def sql_text(value):
    return "'%s'" % value.replace("'", "''")


def insert(table, **row):
    """An INSERT of the row's columns that have a value: msibuild's SQL
    knows no NULL."""
    row = {k: v for k, v in row.items() if v is not None}
    return "INSERT INTO `%s` (%s) VALUES (%s)" % (
        table, ", ".join("`%s`" % k for k in row),
        ", ".join(str(v) if isinstance(v, int) else sql_text(v) for v in row.values()))


def queries(actions):
    # A refusal is an error action, whose text the UI shows, and the same
    # text as its ActionText, which every log carries (Wine's too). The
    # launch condition wixl makes for a newer version would show a message
    # in the UI only: the action LwNewerInstalled comes first instead.
    out = ["DELETE FROM `LaunchCondition` WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'"]
    for name, text in REFUSALS + (("LwSettingsKept", SETTINGS_KEPT),):
        out.append(insert("ActionText", Action=name, Description=text))
    for name, kind, source, target, sequence, condition in actions:
        out.append(insert("CustomAction", Action=name, Type=kind, Source=source, Target=target))
        out.append(insert("InstallExecuteSequence", Action=name, Condition=condition,
                          Sequence=sequence))
    # The older version goes before this one is installed: its removal is
    # over before the new task is made, so that even an msiexec that does
    # not tell it UPGRADINGPRODUCTCODE (Wine's) cannot delete the new task.
    out.append("UPDATE `InstallExecuteSequence` SET `Sequence` = 1410 "
               "WHERE `Action` = 'RemoveExistingProducts'")
    out.append("UPDATE `Property` SET `Value` = %s WHERE `Property` = 'SecureCustomProperties'"
               % sql_text(";".join(PROPERTIES + ("WIX_DOWNGRADE_DETECTED",
                                                 "WIX_UPGRADE_DETECTED"))))
    # #% makes the value REG_EXPAND_SZ, as the event log wants it; a "-"
    # row deletes the whole key on uninstall.
    out.append("UPDATE `Registry` SET `Value` = '#%[#LwExe]' WHERE `Name` = 'EventMessageFile'")
    for row, key in (("LwEventSource", EVENT_SOURCE), ("LwSettings", SETTINGS_KEY)):
        out.append(insert("Registry", Registry=row, Root=2, Key=key, Name="-",
                          Component_="Program"))
    # What the helper wrote goes with the product, and any copy of it.
    for key, name in (("LwRegisteredTask", REGISTERED_TASK), ("LwArguments", ARGUMENTS_FILE),
                      ("LwRegisteredTaskKept", REGISTERED_TASK + PREVIOUS),
                      ("LwArgumentsKept", ARGUMENTS_FILE + PREVIOUS)):
        out.append(insert("RemoveFile", FileKey=key, Component_="Program", FileName=name,
                          DirProperty="INSTALLDIR", InstallMode=2))
    return out


def release_time():
    """The time every file of the release carries: SOURCE_DATE_EPOCH when
    set, else the time of the commit being packed."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        commit_time = subprocess.run(["git", "log", "-1", "--format=%ct"], cwd=top, check=True,
                                     capture_output=True, text=True).stdout.strip()
        return int(commit_time)
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("package: not a git checkout; set SOURCE_DATE_EPOCH to the release's time")


FILETIME_EPOCH = 11644473600  # seconds from 1601 to 1970
VT_FILETIME = b"\x40\x00\x00\x00"


def set_summary_times(path, started, seconds):
    """The summary's create and save times, which the tools stamp with the
    time they ran, become `seconds`. They are found as the two FILETIME
    values that fall within the build; anything else fails the build."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        low = (int(started) - 5 + FILETIME_EPOCH) * 10**7
        high = (int(time.time()) + 5 + FILETIME_EPOCH) * 10**7
        found = []
        at = data.find(VT_FILETIME)
        while at >= 0:
            value, = struct.unpack_from("<Q", data, at + 4)
            if low <= value <= high:
                found.append(at + 4)
            at = data.find(VT_FILETIME, at + 1)
        if len(found) != 2:
            raise RuntimeError("msi: %d summary times found in %s, not 2" % (len(found), path))
        for offset in found:
            struct.pack_into("<Q", data, offset, (seconds + FILETIME_EPOCH) * 10**7)
        f.seek(0)
        f.write(data)


def build_msi(files, helpers, version, out_path, extra_actions=(), variant=""):
    """Writes the MSI to out_path. extra_actions and variant are for tests:
    more (name, type, source, target, sequence, condition) rows, and a name
    that gives such a package its own PackageCode."""
    started = time.time()
    seconds = release_time()
    with tempfile.TemporaryDirectory(prefix="lw-msi-") as work:
        staged = {}
        for name, data in files.items():
            # wixl takes sources by names relative to the .wxs.
            staged[name] = os.path.join("files", name)
            path = os.path.join(work, staged[name])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (seconds, seconds))
        for _, name in HELPERS:
            shutil.copyfile(os.path.join(helpers, name), os.path.join(work, name))
        source = os.path.join(work, "linewatcher.wxs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs(version, staged, variant))
        partial = os.path.join(work, "linewatcher.msi")
        subprocess.run(["wixl", "-a", "x64", "-o", partial, source], check=True, cwd=work)
        # wixl writes code page 0 whatever it is told, and then keeps no
        # Cyrillic text: the code page comes first, then every text.
        codepage = os.path.join(work, "_ForceCodepage.idt")
        with open(codepage, "w", newline="") as f:
            f.write("\r\n\r\n%d\t_ForceCodepage\r\n" % CODEPAGE)
        # wixl makes a PackageCode of its own each time: this one follows
        # from the version.
        # (-s takes what follows it, so it comes last.)
        # wixl makes no ActionText table: an empty one, filled below.
        action_text = os.path.join(work, "ActionText.idt")
        with open(action_text, "w", newline="") as f:
            f.write("Action\tDescription\tTemplate\r\ns72\tL0\tL0\r\nActionText\tAction\r\n")
        command = ["msibuild", partial, "-i", codepage, "-i", action_text]
        for query in queries(custom_actions(extra_actions)):
            command += ["-q", query]
        command += ["-s", "linewatcher %s" % version, "linewatcher developers", "x64;1049",
                    package_code(version, variant)]
        built = subprocess.run(command, capture_output=True, text=True)
        if built.returncode != 0:
            raise RuntimeError("msi: msibuild failed: " + built.stdout + built.stderr)
        set_summary_times(partial, started, seconds)
        shutil.copyfile(partial, out_path + ".part")
        os.replace(out_path + ".part", out_path)
