"""Simulated UPS units wired up as serial ports, inside tools/sandbox.

On Linux a simulator's pseudo-terminal is bound over /dev/ttyS<n> or
/dev/ttyUSB<n> of the sandbox's private /dev, and a tmpfs over
/sys/class/tty lists exactly the ports a case lists. Under Wine a listed
port is a HKLM\\Software\\Wine\\Ports entry, an unlisted one a plain
dosdevices/com<n> link. Never used outside the sandbox.
"""
import fcntl
import os
import select
import shutil
import subprocess
import tempfile
import time

import lw

UPSSIM = os.path.join(os.environ.get("LW_NATIVE_BUILD_DIR", ""), "sim", "upssim")
SYS_TTY = "/sys/class/tty"


def check_sandbox():
    lw.require_sandbox()
    # The sandbox's /dev is a tmpfs with no console and no real port.
    if os.path.exists("/dev/console") or any(n.startswith("ttyS") for n in os.listdir("/dev")):
        raise SystemExit("this /dev is not the sandbox's: refusing to wire ports")


def device_for(com):
    """The Linux device of COM<com>."""
    if 1 <= com <= 32:
        return "/dev/ttyS%d" % (com - 1)
    if 33 <= com <= 64:
        return "/dev/ttyUSB%d" % (com - 33)
    raise ValueError(com)


def raise_priority(pid=0):
    """The exchange ends a reply at the first 50 ms poll that finds no byte
    waiting, so a paced reply must not stall that long; a UART's bytes never
    do, but on a busy host, with another test beside this one, a wake-up of
    the simulator (or of a guest's QEMU) can wait behind other work for
    longer. A higher scheduling priority (where allowed) keeps it short."""
    try:
        os.setpriority(os.PRIO_PROCESS, pid, -10)
    except PermissionError:
        pass


class Simulator:
    def __init__(self, workdir, options):
        fd, self.transcript = tempfile.mkstemp(prefix="transcript-", dir=workdir)
        os.close(fd)  # upssim appends to it
        self.proc = subprocess.Popen([UPSSIM, "--transcript", self.transcript, *options],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     preexec_fn=raise_priority)
        out = b""
        deadline = time.monotonic() + 10
        while out.count(b"\n") < 2 and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 1)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 256)
                if not chunk:
                    break
                out += chunk
        lines = out.decode().split("\n")
        if len(lines) < 2 or lines[1] != "ready":
            self.stop()
            raise RuntimeError("upssim did not start: %r" % out)
        self.pty = lines[0]

    def received(self):
        """(command, line settings) for each command it received, in order."""
        if not os.path.exists(self.transcript):
            return []
        with open(self.transcript) as f:
            return [tuple(line.rstrip("\n").split("\t")[1:3]) for line in f if "\t" in line]

    def commands(self):
        """The commands it received, in order."""
        return [command for command, _ in self.received()]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=5)
        self.proc.stdout.close()


class _LinuxPorts:
    """Each port a device node of the sandbox's /dev with a simulator's
    pseudo-terminal bound over it; a listed one also under /sys/class/tty,
    a tmpfs of this case's own."""

    def __init__(self):
        self.bound = []
        subprocess.run(["mount", "-t", "tmpfs", "lw-sys-tty", SYS_TTY], check=True)

    def add(self, com, path, listed):
        device = device_for(com)
        open(device, "w").close()
        subprocess.run(["mount", "--bind", path, device], check=True)
        self.bound.append(device)
        if listed:
            name = os.path.basename(device)
            os.mkdir(os.path.join(SYS_TTY, name))
            os.symlink("../../devices/linewatcher-test/" + name,
                       os.path.join(SYS_TTY, name, "device"))

    def hold(self, com):
        fd = os.open(device_for(com), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        fcntl.flock(fd, fcntl.LOCK_EX)
        return fd

    def start(self, wineserver_without_sys_admin=False):
        """The ports are there as soon as they are added."""

    def close(self):
        for device in self.bound:
            subprocess.run(["umount", device], check=False)
            os.unlink(device)
        subprocess.run(["umount", SYS_TTY], check=False)


class _WinePorts:
    """A listed port is an entry of HKLM\\Software\\Wine\\Ports, an unlisted
    one a dosdevices/com<n> link; Wine sees them once started."""

    def __init__(self):
        self.ports = {}       # COM number -> pty, listed
        self.unlisted = {}    # COM number -> pty, open but not listed

    def add(self, com, path, listed):
        (self.ports if listed else self.unlisted)[com] = path

    def hold(self, com):
        path = self.ports.get(com) or self.unlisted[com]
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        fcntl.ioctl(fd, 0x540C)  # TIOCEXCL: the next open is refused
        return fd

    def start(self, wineserver_without_sys_admin=False):
        wine.reset_ports()
        for com, path in self.ports.items():
            wine.run("reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM%d" % com,
                     "/t", "REG_SZ", "/d", path, "/f")
        wine.restart(without_sys_admin=wineserver_without_sys_admin)
        for com, path in self.unlisted.items():
            link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "com%d" % com)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(path, link)

    def close(self):
        wine.reset_ports()


class Rig:
    """The ports of one case: simulators wired up the Linux way or the
    Wine way, as the build under test needs."""

    def __init__(self, workdir):
        check_sandbox()
        self.workdir = workdir
        self.sims = []
        self.holders = []
        self.closed = False
        self._ports = _WinePorts() if lw.WINDOWS else _LinuxPorts()

    def add_ups(self, com, listed=True, options=()):
        sim = Simulator(self.workdir, list(options))
        self.sims.append(sim)
        self.add_device(com, sim.pty, listed)
        return sim

    def add_device(self, com, path, listed):
        self._ports.add(com, path, listed)

    def ups_on_com3(self, bits=None, listed=True):
        """As most cases begin: one UPS on COM3 (status bits `bits`, else
        the simulator's own), and the ports started."""
        ups = self.add_ups(3, listed, ["--bits", bits] if bits else ())
        self.start()
        return ups

    def hold(self, com):
        """Another program holds COM<com> open."""
        self.holders.append(self._ports.hold(com))

    def start(self, wineserver_without_sys_admin=False):
        """Makes the program under test see this case's ports."""
        self._ports.start(wineserver_without_sys_admin)

    def close(self):
        """Stops the simulators and takes every port away; once."""
        if self.closed:
            return
        self.closed = True
        for fd in self.holders:
            os.close(fd)
        for sim in self.sims:
            sim.stop()
        self._ports.close()


def run_script_with_ups(test, folder, script="linewatcher-run.cmd", com=3, options=()):
    """Runs the packaged `script` under Wine in `folder`, with a UPS on
    COM<com> (upssim given `options`) that the case's rig closes again:
    (the finished process, the UPS)."""
    elsewhere = tempfile.mkdtemp(prefix="lw-rig-")  # the simulator's transcript
    test.addCleanup(shutil.rmtree, elsewhere, True)
    ports = Rig(elsewhere)
    test.addCleanup(ports.close)
    ups = ports.add_ups(com, options=options)
    ports.start()
    proc = subprocess.run([lw.EMULATOR, "cmd", "/c", script], cwd=folder, capture_output=True,
                          timeout=120, stdin=subprocess.DEVNULL, env=lw.environment())
    ports.close()
    return proc, ups


class _Wine:
    """The run's Wine prefix, kept free of ports between cases."""

    def run(self, *args):
        subprocess.run([lw.EMULATOR, *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    def reset_ports(self):
        subprocess.run([lw.EMULATOR, "reg", "delete", r"HKLM\Software\Wine\Ports", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL)
        dosdevices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
        for name in os.listdir(dosdevices):
            if name.startswith("com"):
                os.unlink(os.path.join(dosdevices, name))

    def restart(self, without_sys_admin=False):
        """A fresh server reads the Ports key again; its services start
        here, so they hold none of the test's pipes."""
        subprocess.run(["wineserver", "-k"], check=False)
        subprocess.run(["wineserver", "-w"], check=False)
        server = ["wineserver", "-p"]
        if without_sys_admin:
            # Without CAP_SYS_ADMIN it meets TIOCEXCL as a second opener does.
            server = ["setpriv", "--inh-caps=-sys_admin", "--bounding-set=-sys_admin"] + server
        subprocess.run(server, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("cmd", "/c", "exit")


wine = _Wine()
