"""Descriptors held by processes of an ordinary user (nobody, in no group),
for the end-to-end tests and tools/benchmark.py: what a user outside the
device's group can pile up in front of the walk through other processes'
descriptors."""
import os
import resource
import subprocess
import sys

# A process of the user nobody that holds `count` descriptors open until
# its standard input closes: each a new open of /dev/null, of one
# pseudo-terminal of its own, or of one directory `deep` (whose path the
# kernel spells out in full for each descriptor's link). Root raises its
# descriptor limit first.
HOLDER = r"""
import os, pty, resource, sys
kind, count, deep = sys.argv[1], int(sys.argv[2]), sys.argv[3]
_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
try:
    resource.setrlimit(resource.RLIMIT_NOFILE, (count + 64, max(hard, count + 64)))
except (ValueError, OSError):  # no right to raise the hard limit: up to it, then
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
os.setgroups([])
os.setgid(65534)
os.setuid(65534)
if kind == "null":
    held = [os.open("/dev/null", os.O_RDONLY) for _ in range(count)]
elif kind == "pty":
    master, slave = pty.openpty()
    path = os.ttyname(slave)
    held = [os.open(path, os.O_RDWR | os.O_NOCTTY) for _ in range(count)]
else:
    top = os.open(deep, os.O_RDONLY | os.O_DIRECTORY)
    held = [os.open(".", os.O_RDONLY | os.O_DIRECTORY, dir_fd=top) for _ in range(count)]
print(len(held), flush=True)
sys.stdin.read()
"""


def most_per_process():
    """The most descriptors one holder is sure to have: its hard limit, as
    it inherits it (root may raise it, where it has the right to)."""
    return resource.getrlimit(resource.RLIMIT_NOFILE)[1] - 64


class Crowd:
    """`total` descriptors of `kind` ("null", "pty" or "deep") held by
    `processes` processes of the user nobody (more where one may not hold
    its share: root may not raise the hard limit everywhere), for as long as the context lasts; every one of them ends
    with it. `count` is what they hold, `procs` the processes."""

    def __init__(self, total, processes=1, kind="null", deep="/"):
        self.total, self.processes, self.kind, self.deep = total, processes, kind, deep

    def __enter__(self):
        each = min(-(-self.total // self.processes), most_per_process())
        self.procs = []
        try:
            left = self.total
            while left > 0:
                self.procs.append(subprocess.Popen(
                    [sys.executable, "-c", HOLDER, self.kind, str(min(each, left)), self.deep],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE))
                left -= each
            self.count = sum(int(proc.stdout.readline()) for proc in self.procs)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
            proc.wait()
            proc.stdin.close()
            proc.stdout.close()
