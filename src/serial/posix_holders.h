// Whether another program holds a serial device on Linux, beyond what an
// open or a lock of our own would meet: another process with the device
// open, or a UUCP lock file (LCK..<name>) of a live process.
#ifndef LINEWATCHER_SERIAL_POSIX_HOLDERS_H_
#define LINEWATCHER_SERIAL_POSIX_HOLDERS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace lw {

// True when two stats of character devices name the same device. Pseudo-
// terminal numbers repeat in every devpts instance (each container or
// sandbox has its own pts/0), so those must lie on the same instance too.
bool SameDevice(const struct stat& a, const struct stat& b);

// True when a process other than this one has `device` open: an entry of
// <proc>/<pid>/fd that leads to it. Processes whose descriptors may not be
// read (another user's, for an ordinary user) do not count.
bool OpenInAnotherProcess(const struct stat& device, const std::string& proc = "/proc");

// The process a UUCP lock file names: ten ASCII digits padded with blanks
// (and a line end), or a binary int as older programs write it; nothing
// when the bytes name none.
std::optional<pid_t> LockFilePid(const std::string& bytes);

// True when a lock file LCK..<name> for one of `names` in one of `dirs`
// names a live process. A lock whose process is gone is stale and does not
// count.
bool LockedByLiveProcess(const std::vector<std::string>& names,
                         const std::vector<std::string>& dirs = {"/run/lock", "/var/lock"});

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_POSIX_HOLDERS_H_
