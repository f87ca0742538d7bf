"""Two builds of one commit give the same bytes. The commit is cloned into
a folder of another name and built there without ccache, later and in
another time zone: the Windows program, every file of the package and the
static Linux program must match this tree's to the byte.

This tree's build/package and build/static must be up to date with its
commit (tools/run-tests builds both before the tests)."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.path.abspath(os.environ.get("LW_SOURCE_DIR",
                                        os.path.join(os.path.dirname(__file__), "..", "..")))


def git(*args, cwd=SOURCE):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                          text=True).stdout.strip()


def first_difference(a: bytes, b: bytes):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b)) if len(a) != len(b) else None


def pe_part(data: bytes, offset):
    """The PE section (or header) that holds a file offset."""
    try:
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        table = pe + 24 + optional_size
        for i in range(sections):
            name, raw_size, raw = struct.unpack_from("<8s8xII", data, table + 40 * i)
            if raw <= offset < raw + raw_size:
                return "section %s" % name.rstrip(b"\0").decode(errors="replace")
        return "the headers" if offset < table + 40 * sections else "past the sections"
    except struct.error:
        return "no PE layout"


def zip_entry(ours: str, theirs: str, offset):
    """The first entry of two ZIPs that differs, and how."""
    with zipfile.ZipFile(ours) as a, zipfile.ZipFile(theirs) as b:
        names_a, names_b = a.namelist(), b.namelist()
        if names_a != names_b:
            return "entries %s against %s" % (names_a, names_b)
        for x, y in zip(a.infolist(), b.infolist()):
            fields = ("date_time", "create_system", "external_attr", "compress_type", "flag_bits")
            changed = [f for f in fields if getattr(x, f) != getattr(y, f)]
            data_a, data_b = a.read(x.filename), b.read(y.filename)
            if data_a != data_b:
                changed.append("content at offset %d" % first_difference(data_a, data_b))
            if changed:
                return "entry %s: %s" % (x.filename, ", ".join(changed))
    return "the archive's own headers at offset %d" % offset


def msi_tables(ours: str, theirs: str, offset):
    """The tables of two MSI files that differ, as msiinfo exports them."""
    def tables(path):
        return subprocess.run(["msiinfo", "tables", path], capture_output=True,
                              text=True).stdout.split()

    changed = []
    for table in sorted(set(tables(ours)) | set(tables(theirs))):
        exported = [subprocess.run(["msiinfo", "export", path, table], capture_output=True).stdout
                    for path in (ours, theirs)]
        if exported[0] != exported[1]:
            changed.append(table)
    return ("tables " + ", ".join(changed) if changed else
            "the summary information or the storage at offset %d" % offset)


# How each kind of file names where a difference lies.
EXPLAIN = {".zip": zip_entry, ".msi": msi_tables}


def explain(ours: str, theirs: str):
    compared = subprocess.run(["cmp", ours, theirs], capture_output=True, text=True)
    if compared.returncode == 0:
        return None
    with open(ours, "rb") as f:
        data_a = f.read()
    with open(theirs, "rb") as f:
        data_b = f.read()
    offset = first_difference(data_a, data_b)
    where = "%s: first difference at offset %d (%#x)" % (os.path.basename(ours), offset, offset)
    extension = os.path.splitext(ours)[1]
    if extension in EXPLAIN:
        where += ", " + EXPLAIN[extension](ours, theirs, offset)
    elif data_a[:2] == b"MZ" or extension == ".exe":
        where += ", in " + pe_part(data_a, offset)
    return where + "\n  " + (compared.stdout or compared.stderr).strip()


def build_environment():
    # Neither ccache (a cached object could hide a difference) nor a time
    # from outside: the clone's time must come from its commit alone.
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("CCACHE_") and k not in ("CMAKE_CXX_COMPILER_LAUNCHER",
                                                       "CMAKE_C_COMPILER_LAUNCHER",
                                                       "SOURCE_DATE_EPOCH")}
    env.update(CCACHE_DISABLE="1", TZ="Pacific/Kiritimati", LC_ALL="C.UTF-8")
    return env


class ReproducibleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        changed = git("status", "--porcelain", "--untracked-files=no")
        if changed:
            raise AssertionError("this tree has uncommitted changes, which a clone lacks:\n"
                                 + changed)
        cls.dir = tempfile.mkdtemp(prefix="lw-reproduce-")
        # Another folder name, of another length, than the tree's.
        cls.clone = os.path.join(cls.dir, "elsewhere", "a-clone-of-linewatcher")
        # The tree's own commit, found on a branch or not.
        git("clone", "--quiet", "--no-local", "--no-checkout", SOURCE, cls.clone, cwd=cls.dir)
        git("fetch", "--quiet", SOURCE, "HEAD", cwd=cls.clone)
        git("checkout", "--quiet", "--detach", "FETCH_HEAD", cwd=cls.clone)
        cls.env = build_environment()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def run_in_clone(self, *command):
        done = subprocess.run(command, cwd=self.clone, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            sys.stderr.write(done.stdout)
        self.assertEqual(done.returncode, 0, " ".join(command))

    def assert_same(self, pairs):
        differences = [d for d in (explain(ours, theirs) for ours, theirs in pairs) if d]
        if differences:
            self.fail("the builds differ:\n" + "\n".join(differences))

    def test_windows_program_and_package(self):
        # The tests are left out of the clone's build: they do not touch
        # the program's objects, and this comparison shows it.
        self.run_in_clone("cmake", "--preset", "windows", "-DLINEWATCHER_TESTS=OFF")
        self.run_in_clone(os.path.join(self.clone, "tools", "package"))
        ours = os.path.join(SOURCE, "build", "package")
        theirs = os.path.join(self.clone, "build", "package")
        made = sorted(os.listdir(theirs))
        self.assertIn("SHA256SUMS", made)
        missing = [name for name in made if not os.path.exists(os.path.join(ours, name))]
        self.assertEqual(missing, [], "not in this tree's build/package: run tools/package")
        self.assert_same([(os.path.join(SOURCE, "build", "windows", "linewatcher.exe"),
                           os.path.join(self.clone, "build", "windows", "linewatcher.exe"))] +
                         [(os.path.join(ours, name), os.path.join(theirs, name)) for name in made])

    def test_static_linux_program(self):
        ours = os.path.join(SOURCE, "build", "static", "linewatcher")
        if not os.path.exists(ours):
            self.skipTest("no build/static here: tools/build static")
        self.run_in_clone("cmake", "--preset", "static")
        self.run_in_clone("cmake", "--build", "--preset", "static")
        self.assert_same([(ours, os.path.join(self.clone, "build", "static", "linewatcher"))])


if __name__ == "__main__":
    unittest.main()
