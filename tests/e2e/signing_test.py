"""tools/package with a certificate: the program in the ZIP is signed, the
signature holds until one byte changes, the same key signs to the same
bytes, and the signed program still runs. The certificate, its CA and the
package are the test's own, so the unsigned build/package stays as it is."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import lw
import rig

PACKAGE = os.environ.get("LW_PACKAGE", "")
PACKAGE_TOOL = os.path.join(os.environ.get("LW_SOURCE_DIR", ""), "tools", "package")

# The code-signing certificate that the test's own CA issues.
SIGNER_EXTENSIONS = ("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=codeSigning\n")


def openssl(folder, *args):
    subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)


def make_certificates(folder):
    with open(os.path.join(folder, "signer.ext"), "w") as f:
        f.write(SIGNER_EXTENSIONS)
    openssl(folder, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
            "-out", "ca.pem", "-days", "2", "-subj", "/CN=linewatcher test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    openssl(folder, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key",
            "-out", "signer.csr", "-subj", "/CN=linewatcher test signer")
    openssl(folder, "x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "signer.ext", "-out", "signer.pem")


def verify(exe, ca):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, "-in", exe],
                          capture_output=True, text=True)


class SigningTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        lw.require_sandbox()
        cls.dir = tempfile.mkdtemp(prefix="lw-signing-")
        make_certificates(cls.dir)
        cls.outputs = []
        for name in ("signed", "signed-again"):
            output = os.path.join(cls.dir, name)
            subprocess.run([PACKAGE_TOOL, "--output", output,
                            "--sign-cert", os.path.join(cls.dir, "signer.pem"),
                            "--sign-key", os.path.join(cls.dir, "signer.key")],
                           check=True, stdout=subprocess.DEVNULL)
            cls.outputs.append(output)
        cls.zip = os.path.join(cls.outputs[0], os.path.basename(PACKAGE))
        cls.exe = os.path.join(cls.dir, "linewatcher.exe")
        with zipfile.ZipFile(cls.zip) as z, open(cls.exe, "wb") as f:
            f.write(z.read("linewatcher.exe"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def test_signature_holds_until_one_byte_changes(self):
        ca = os.path.join(self.dir, "ca.pem")
        accepted = verify(self.exe, ca)
        self.assertEqual(accepted.returncode, 0, accepted.stdout + accepted.stderr)

        changed = os.path.join(self.dir, "changed.exe")
        shutil.copyfile(self.exe, changed)
        with open(changed, "r+b") as f:
            f.seek(os.path.getsize(changed) // 3)  # in the code
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0x01]))
        self.assertNotEqual(verify(changed, ca).returncode, 0)

        # Nor does another CA vouch for it; and the package made without a
        # certificate carries no signature at all.
        other = os.path.join(self.dir, "other-ca")
        os.makedirs(other, exist_ok=True)
        make_certificates(other)
        self.assertNotEqual(verify(self.exe, os.path.join(other, "ca.pem")).returncode, 0)
        unsigned = os.path.join(self.dir, "unsigned.exe")
        with zipfile.ZipFile(PACKAGE) as z, open(unsigned, "wb") as f:
            f.write(z.read("linewatcher.exe"))
        found = verify(unsigned, ca)
        self.assertIn("No signature found", found.stdout + found.stderr)

    def test_same_key_signs_to_the_same_bytes_and_the_sums_name_them(self):
        for output in self.outputs:
            with self.subTest(output):
                subprocess.run(["sha256sum", "--quiet", "--strict", "-c", "SHA256SUMS"],
                               cwd=output, check=True)
        first, again = (os.path.join(o, os.path.basename(PACKAGE)) for o in self.outputs)
        compared = subprocess.run(["cmp", first, again], capture_output=True, text=True)
        self.assertEqual(compared.returncode, 0, compared.stdout)
        unpacked = os.path.join(self.dir, "unpacked")
        subprocess.run(["unzip", "-q", self.zip, "-d", unpacked], check=True)
        subprocess.run(["sha256sum", "--quiet", "--strict", "-c", "SHA256SUMS"], cwd=unpacked,
                       check=True)

    def test_signed_program_runs_against_the_simulator(self):
        folder = tempfile.mkdtemp(prefix="lw-signed-run-")
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, "linewatcher.exe")
        shutil.copyfile(self.exe, exe)
        ports = rig.Rig(folder)
        self.addCleanup(ports.close)
        ups = ports.add_ups(3)
        ports.start()
        proc = subprocess.run(lw.command_for(exe, "use_port=COM3", "beeper_off=true",
                                             "log_file_name=ups.log"),
                              cwd=folder, capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL, env=lw.environment())
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(ups.commands(), ["Q1", "Q", "Q1"])
        with open(os.path.join(folder, "ups.log"), "rb") as f:
            self.assertIn('TS IPPON UPS на порту "COM3"\r\n', lw.mask(f.read()).decode(lw.ANSI))


if __name__ == "__main__":
    unittest.main()
