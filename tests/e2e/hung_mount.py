"""A file system that never answers, as a hung network share or a user's
FUSE server that stops: mounted inside the sandbox's own mount namespace,
it completes the kernel's handshake and then reads no request, so that
every look at a name below it waits until the mount goes. Closing it
aborts the connection: whatever waited gets an error and goes on."""
import ctypes
import os
import stat
import struct
import tempfile

FUSE_INIT = 26
MS_NOSUID, MS_NODEV = 2, 4
_libc = ctypes.CDLL(None, use_errno=True)


class HungMount:
    def __init__(self):
        if not os.path.exists("/dev/fuse"):  # the sandbox's /dev is a tmpfs of its own
            os.mknod("/dev/fuse", stat.S_IFCHR | 0o600, os.makedev(10, 229))
        self.path = tempfile.mkdtemp(prefix="lw-hung-")
        self.fd = os.open("/dev/fuse", os.O_RDWR | os.O_CLOEXEC)
        options = "fd=%d,rootmode=40000,user_id=0,group_id=0" % self.fd
        if _libc.mount(b"lw-hung", self.path.encode(), b"fuse", MS_NOSUID | MS_NODEV,
                       options.encode()) != 0:
            error = ctypes.get_errno()
            self.close()
            raise OSError(error, "mount -t fuse: " + os.strerror(error))
        request = os.read(self.fd, 1 << 20)
        length, opcode, unique = struct.unpack_from("=IIQ", request)
        if opcode != FUSE_INIT:
            self.close()
            raise RuntimeError("the kernel's first request is %d, not INIT" % opcode)
        major, minor, readahead = struct.unpack_from("=III", request, 40)
        # fuse_init_out: major, minor, max_readahead, flags, max_background,
        # congestion_threshold, max_write, time_gran, max_pages,
        # map_alignment, flags2, max_stack_depth, unused[6].
        init_out = struct.pack("=IIIIHHIIHHII24x", 7, 31, readahead, 0, 1, 1, 4096, 1, 1, 0, 0, 0)
        os.write(self.fd, struct.pack("=IiQ", 16 + len(init_out), 0, unique) + init_out)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)  # aborts the connection: no wait on it goes on
            self.fd = None
            _libc.umount2(self.path.encode(), 2)  # MNT_DETACH
            os.rmdir(self.path)
