"""tools/package with a certificate: the program in the ZIP is signed, and
every executable inside the package, the signature holds until one byte
changes, the same key signs to the same
bytes, and the signed program still runs. The certificate, its CA and the
package are the test's own, so the unsigned build/package stays as it is."""
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import unittest
import zipfile

import lw
import rig

PACKAGE = os.environ.get("LW_PACKAGE", "")
MSI = os.environ.get("LW_MSI", "")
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


def verify(exe, ca, *more):
    return subprocess.run(["osslsigncode", "verify", "-CAfile", ca, *more, "-in", exe],
                          capture_output=True, text=True)


# An RFC 3161 time-stamp authority of the test's own, answered by openssl.
TSA_CONFIG = """[tsa]
default_tsa = tsa_config
[tsa_config]
serial = ./tsa.serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
"""


def start_time_stamp_server(folder):
    """A time-stamp server on loopback; returns (its URL, the server)."""
    with open(os.path.join(folder, "tsa.cnf"), "w") as f:
        f.write(TSA_CONFIG)
    with open(os.path.join(folder, "tsa.serial"), "w") as f:
        f.write("01\n")
    openssl(folder, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key",
            "-out", "tsa.pem", "-days", "2", "-subj", "/CN=linewatcher test TSA",
            "-addext", "extendedKeyUsage=critical,timeStamping",
            "-addext", "keyUsage=critical,digitalSignature")

    class Authority(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers["Content-Length"]))
            reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile",
                                    "/dev/stdin", "-signer", "tsa.pem", "-inkey", "tsa.key"],
                                   input=query, cwd=folder, capture_output=True).stdout
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d" % server.server_address[1], server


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
        cls.msi = os.path.join(cls.outputs[0], os.path.basename(MSI))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def test_signature_holds_until_one_byte_changes(self):
        ca = os.path.join(self.dir, "ca.pem")
        # In the program a byte of its code; in the MSI a byte of the
        # product's name in its string pool, a stream the signature covers
        # (a byte picked at random could fall in a free sector).
        for signed, where in ((self.exe, lambda data: len(data) // 3),
                              (self.msi, lambda data: data.index(b"linewatcher") + 4)):
            with self.subTest(os.path.basename(signed)):
                accepted = verify(signed, ca)
                self.assertEqual(accepted.returncode, 0, accepted.stdout + accepted.stderr)
                changed = os.path.join(self.dir, "changed-" + os.path.basename(signed))
                with open(signed, "rb") as f:
                    data = bytearray(f.read())
                data[where(data)] ^= 0x01
                with open(changed, "wb") as f:
                    f.write(data)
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

    def test_every_executable_inside_the_signed_package_verifies(self):
        """The ZIP's programs, the files the MSI installs and those its
        Binary table carries for the install to run: all signed."""
        found = {}
        with zipfile.ZipFile(self.zip) as z:
            found.update({"zip/" + n: z.read(n) for n in z.namelist() if n.endswith(".exe")})
        unpacked = os.path.join(self.dir, "msi-files")
        subprocess.run(["msiextract", "-C", unpacked, self.msi], check=True,
                       capture_output=True)
        for folder, _, names in os.walk(unpacked):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                if data.startswith(b"MZ"):
                    found["msi/" + name] = data
        streams = subprocess.run(["msiinfo", "streams", self.msi], check=True,
                                 capture_output=True, text=True).stdout.split()
        for stream in streams:
            if stream.startswith("Binary."):
                data = subprocess.run(["msiinfo", "extract", self.msi, stream], check=True,
                                      capture_output=True).stdout
                if data.startswith(b"MZ"):
                    found["msi/" + stream] = data
        self.assertEqual(set(found), {"zip/linewatcher.exe", "msi/linewatcher.exe",
                                      "msi/Binary.LwTaskSetup", "msi/Binary.LwReadersAction"})
        ca = os.path.join(self.dir, "ca.pem")
        for name, data in found.items():
            with self.subTest(name):
                path = os.path.join(self.dir, "inside-" + name.replace("/", "-"))
                with open(path, "wb") as f:
                    f.write(data)
                accepted = verify(path, ca)
                self.assertEqual(accepted.returncode, 0, accepted.stdout + accepted.stderr)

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

    def test_time_stamp_server_stamps_the_signature(self):
        url, server = start_time_stamp_server(self.dir)
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        output = os.path.join(self.dir, "stamped")
        subprocess.run([PACKAGE_TOOL, "--output", output, "--timestamp-url", url,
                        "--sign-cert", os.path.join(self.dir, "signer.pem"),
                        "--sign-key", os.path.join(self.dir, "signer.key")],
                       check=True, stdout=subprocess.DEVNULL)
        exe = os.path.join(self.dir, "stamped.exe")
        with zipfile.ZipFile(os.path.join(output, os.path.basename(PACKAGE))) as z, \
                open(exe, "wb") as f:
            f.write(z.read("linewatcher.exe"))
        stamped = verify(exe, os.path.join(self.dir, "ca.pem"),
                         "-TSA-CAfile", os.path.join(self.dir, "tsa.pem"))
        self.assertEqual(stamped.returncode, 0, stamped.stdout + stamped.stderr)
        self.assertIn("Timestamp Server Signature verification: ok", stamped.stdout)

    def test_signed_program_runs_against_the_simulator(self):
        folder = tempfile.mkdtemp(prefix="lw-signed-run-")
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, "linewatcher.exe")
        shutil.copyfile(self.exe, exe)
        ports = rig.Rig(folder)
        self.addCleanup(ports.close)
        ups = ports.ups_on_com3()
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
