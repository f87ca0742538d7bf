// Whether another program holds a serial device on Linux, beyond what an
// open or a lock of our own would meet: another process with the device
// open, or a UUCP lock file (LCK..<name>) of a live process.
#ifndef LINEWATCHER_SERIAL_POSIX_HOLDERS_H_
#define LINEWATCHER_SERIAL_POSIX_HOLDERS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serial/serial_port.h"

namespace lw {

// True when two stats of character devices name the same device. Pseudo-
// terminal numbers repeat in every devpts instance (each container or
// sandbox has its own pts/0), so those must lie on the same instance too.
bool SameDevice(const struct stat& a, const struct stat& b);

// The process table, as the look for holders reads it: all that it reads
// goes through here, so that a test can hand it a table of its own.
class ProcRoot {
 public:
  virtual ~ProcRoot() = default;
  // The numbers of the processes there are.
  virtual std::vector<std::string> Processes() = 0;
  // One process's descriptors, each with the text of its link; none when
  // the process is gone or its descriptors are not ours to read.
  virtual std::vector<std::pair<std::string, std::string>> Links(const std::string& pid) = 0;
  // What one descriptor of a process leads to; nothing when it is gone.
  virtual std::optional<struct stat> Stat(const std::string& pid, const std::string& fd) = 0;
};

// The system's /proc.
ProcRoot& SystemProcRoot();

// The devices that processes other than this one have open. The first
// question walks every descriptor of every process, once; its answer
// serves every later one, so a run that tries many ports pays for one
// walk. Only a descriptor whose link leads under /dev/ is looked at:
// sockets, pipes and files elsewhere (a hung network mount among them) are
// never touched. Processes whose descriptors may not be read (another
// user's, for an ordinary user) do not count.
class HeldDevices {
 public:
  explicit HeldDevices(ProcRoot& proc) : proc_(proc) {}
  bool Held(const struct stat& device);

 private:
  void Walk();

  ProcRoot& proc_;
  std::optional<std::vector<struct stat>> held_;  // one of each device
};

// The process a UUCP lock file names: ten ASCII digits padded with blanks
// (and a line end), or a binary int as older programs write it; nothing
// when the bytes name none.
std::optional<pid_t> LockFilePid(const std::string& bytes);

// `dirs` less those that are not directories and those that are the same
// directory as one before (/var/lock is most often a link to /run/lock).
std::vector<std::string> DistinctDirectories(const std::vector<std::string>& dirs);

// True when a lock file LCK..<name> for one of `names` in one of `dirs`
// names a live process and may speak for it: the file belongs to root or
// to the owner of that process. Only a regular file is read, never
// followed or waited on, and only its first 64 bytes; anything else there
// (a FIFO, a link, a directory) is no lock. A lock whose process is gone
// is stale and does not count.
bool LockedByLiveProcess(const std::vector<std::string>& names,
                         const std::vector<std::string>& dirs = {"/run/lock", "/var/lock"});

// The system's serial ports, their check for holders reading `proc`; the
// answer of SystemSerialPorts() reads /proc. For tests.
std::unique_ptr<SerialPorts> SerialPortsReading(ProcRoot& proc);

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_POSIX_HOLDERS_H_
