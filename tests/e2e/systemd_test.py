"""The systemd service and timer in contrib/: systemd's own check and its
security rating, pointed at the built program in place of /opt/linewatcher;
and work runs, traced, that make no system call the service's filter
refuses."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import lw
import rig
from ups_case import UpsCase

SOURCE = os.environ["LW_SOURCE_DIR"]
UNITS = ("linewatcher.service", "linewatcher.timer")
HOME = "/opt/linewatcher"
# systemd-analyze security rates 0 (safe) to 10 (exposed).
GOOD_ENOUGH = 2.0
NOBODY = 65534


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def unit_text(unit):
    with open(os.path.join(SOURCE, "contrib", "systemd", unit)) as f:
        return f.read()


def directives(text, name):
    return [line.split("=", 1)[1] for line in text.splitlines() if line.startswith(name + "=")]


def syscall_groups():
    """Each @group systemd knows, by name, with its members (calls or groups)."""
    listing = subprocess.run(["systemd-analyze", "syscall-filter", "--no-pager"],
                             capture_output=True, text=True, check=True).stdout
    groups, members = {}, None
    for line in listing.splitlines():
        if line.startswith("@"):
            members = groups.setdefault(line.strip(), set())
        elif line.startswith("    ") and not line.strip().startswith("#") and members is not None:
            members.add(line.strip())
        elif not line.strip():
            members = None
    return groups


def expand(names, groups):
    calls = set()
    for name in names:
        calls |= expand(groups[name], groups) if name.startswith("@") else {name}
    return calls


def permitted_calls(service_text):
    """The calls that the service's SystemCallFilter= lines let through:
    the first, an allow list; each later one starting with ~ takes some away."""
    groups = syscall_groups()
    filters = directives(service_text, "SystemCallFilter")
    allowed = expand(filters[0].split(), groups)
    for later in filters[1:]:
        assert later.startswith("~"), later
        allowed -= expand(later[1:].split(), groups)
    return allowed


class SystemdUnitsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lw-units-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        program_dir = os.path.dirname(os.path.abspath(lw.BINARY))
        for unit in UNITS:
            with open(os.path.join(self.folder, unit), "w") as f:
                f.write(unit_text(unit).replace(HOME, program_dir))

    def unit(self, name):
        return os.path.join(self.folder, name)

    def test_units_verify_without_a_warning(self):
        self.assertIn("ExecStart=%s/linewatcher " % HOME, unit_text("linewatcher.service"))
        proc = subprocess.run(["systemd-analyze", "verify", "--man=no",
                               *(self.unit(u) for u in UNITS)],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr, proc.stdout), (0, "", ""))

    def test_service_rated_safe(self):
        proc = subprocess.run(["systemd-analyze", "security", "--offline=yes", "--no-pager",
                               self.unit("linewatcher.service")],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr), (0, ""))
        rating = re.search(r"Overall exposure level for linewatcher\.service: (\d+\.\d)",
                           proc.stdout)
        self.assertIsNotNone(rating, proc.stdout)
        self.assertLessEqual(float(rating.group(1)), GOOD_ENOUGH, proc.stdout)

    def test_documentation_is_a_file_the_readme_installs(self):
        (documentation,) = directives(unit_text("linewatcher.service"), "Documentation")
        self.assertTrue(documentation.startswith("file:" + HOME + "/"), documentation)
        name = documentation[len("file:" + HOME + "/"):]
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        steps = readme.split("## Linux service", 1)[1].split("\n## ", 1)[0]
        self.assertRegex(steps, r"\n\s+install [^\n]*\b%s [^\n]*%s/\n" %
                         (re.escape(name), re.escape(HOME)))

    def test_readme_points_node_exporter_at_the_services_metrics_file(self):
        """The metrics file the service writes is where the README tells
        node_exporter's textfile collector to look, a folder the service may
        write (Debian's own textfile folder is outside it)."""
        service = unit_text("linewatcher.service")
        (exec_start,) = directives(service, "ExecStart")
        (metrics,) = [a.split("=", 1)[1] for a in exec_start.split()
                      if a.startswith("metrics_file_name=")]
        self.assertTrue(metrics.endswith(".prom"), metrics)
        self.assertIn(HOME, directives(service, "ReadWritePaths"))
        with open(os.path.join(SOURCE, "README.md")) as f:
            steps = f.read().split("## Linux service", 1)[1].split("\n## ", 1)[0]
        self.assertIn("--collector.textfile.directory=" + HOME, steps)
        self.assertIn("metrics_file_name=" + metrics, steps)


class SystemCallFilterTest(UpsCase):
    """A search and a run on the service's own arguments, each traced and,
    like the service, as a user without privileges, with a UPS whose
    beeper sounds: every call they make passes the filter."""

    def test_work_runs_make_only_permitted_calls(self):
        strace = shutil.which("strace")
        if not strace:
            self.skipTest("strace is not installed")
        with open(self.exe, "rb") as f:
            if b"__asan_init" in f.read():
                # Its runtime makes calls of its own, and refuses to run
                # traced: the trace is of the program as shipped.
                self.skipTest("a sanitizer build")
        service = unit_text("linewatcher.service")
        permitted = permitted_calls(service)
        (exec_start,) = directives(service, "ExecStart")
        args = [a for a in exec_start.split()[1:] if not a.startswith("use_port=")]
        self.rig.add_ups(3)
        self.rig.add_ups(33, listed=False)
        # COM2, claimed by a live process's UUCP lock file, is passed over.
        passed_over = self.rig.add_ups(2)
        lock_file = "/run/lock/LCK..ttyS1"
        with open(lock_file, "w") as f:
            f.write("%10d\n" % os.getpid())
        self.addCleanup(os.unlink, lock_file)
        # What the service's user and groups give: the folder, the ports.
        os.chown(self.dir, NOBODY, NOBODY)
        for com in (2, 3, 33):
            os.chmod(rig.device_for(com), 0o666)
        trace = self.path("trace")
        called = set()
        for port, found in (([], "COM3"), (["use_port=/dev/ttyUSB0"], "/dev/ttyUSB0")):
            proc = subprocess.run([strace, "-f", "-qq", "-o", trace, self.exe, *args, *port],
                                  cwd=self.dir, capture_output=True, timeout=120,
                                  preexec_fn=as_nobody,
                                  env=dict(os.environ, LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8"))
            self.assertEqual(proc.returncode, 0, proc.stderr)
            self.assertIn(b'port="%s"' % found.encode(), self.read("ups.prom"))
            with open(trace) as f:
                called |= set(re.findall(r"^(?:\d+ +)?(\w+)\(", f.read(), re.M))
        self.assertEqual(passed_over.commands(), [])
        self.assertTrue({"ioctl", "flock", "kill", "rename"} <= called, called)
        self.assertEqual(called - permitted, set())


if __name__ == "__main__":
    unittest.main()
