"""The systemd service and timer in contrib/ pass systemd's own check,
pointed at the built program in place of /opt/linewatcher."""
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["LW_SOURCE_DIR"]
BINARY = os.environ["LW_BINARY"]
UNITS = ("linewatcher.service", "linewatcher.timer")


class SystemdUnitsTest(unittest.TestCase):
    def test_units_verify_without_a_warning(self):
        folder = tempfile.mkdtemp(prefix="lw-units-")
        self.addCleanup(shutil.rmtree, folder, True)
        program_dir = os.path.dirname(os.path.abspath(BINARY))
        for unit in UNITS:
            with open(os.path.join(SOURCE, "contrib", "systemd", unit)) as f:
                text = f.read()
            with open(os.path.join(folder, unit), "w") as f:
                f.write(text.replace("/opt/linewatcher", program_dir))
            if unit.endswith(".service"):
                self.assertIn("ExecStart=/opt/linewatcher/linewatcher ", text)
        proc = subprocess.run(["systemd-analyze", "verify", "--man=no",
                               *(os.path.join(folder, u) for u in UNITS)],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((proc.returncode, proc.stderr, proc.stdout), (0, "", ""))


if __name__ == "__main__":
    unittest.main()
