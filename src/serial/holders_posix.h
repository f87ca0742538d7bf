// Whether another program holds a serial device on Linux, beyond what an
// open or a lock of our own would meet: another process with the device
// open, or a UUCP lock file (LCK..<name>) of a live process.
#ifndef LINEWATCHER_SERIAL_HOLDERS_POSIX_H_
#define LINEWATCHER_SERIAL_HOLDERS_POSIX_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "serial/serial_port.h"

namespace lw {

// True when two stats of character devices name the same device. Pseudo-
// terminal numbers repeat in every devpts instance (each container or
// sandbox has its own pts/0), so those must lie on the same instance too.
bool SameDevice(const struct stat& a, const struct stat& b);

// Whom a process acts as when it opens a file.
struct Credentials {
  uid_t uid = 0;  // effective
  gid_t gid = 0;  // effective
  std::vector<gid_t> groups;
  // CAP_DAC_OVERRIDE, held in this program's user namespace: a process in
  // a namespace of its own has every capability there and none here.
  bool overrides_permissions = false;
};

// Whether the permission bits let a process open `device` (its owner,
// group and mode as stat gives them) for reading and writing, as a port
// user must: its effective user is root or the device's owner, or its
// effective group or one of its groups is the device's group, with the
// bits for that; or it overrides them; or anyone may.
bool CouldOpen(const Credentials& process, const struct stat& device);

// The process table, as the look for holders reads it: all that it reads
// goes through here, so that a test can hand it a table and a clock of its
// own.
class ProcRoot {
 public:
  virtual ~ProcRoot() = default;
  // The numbers of the processes there are.
  virtual std::vector<std::string> Processes() = 0;
  // Whom the process acts as; nothing when that cannot be read (the
  // process is gone, or /proc shows this user only its own).
  virtual std::optional<Credentials> CredentialsOf(const std::string& pid) = 0;
  // Hands `look` what each descriptor of one process numbered below
  // `below` leads to (its type and device numbers), as the file system has
  // it cached, until `look` answers false. Nothing when the process is
  // gone or its descriptors are not ours to read; a descriptor closed
  // meanwhile is left out.
  virtual void EachDescriptor(const std::string& pid, size_t below,
                              const std::function<bool(const struct stat&)>& look) = 0;
  // The monotonic clock, in ms.
  virtual int64_t NowMs() = 0;
};

// The system's /proc.
ProcRoot& SystemProcRoot();

// The devices that processes other than this one have open. The first
// question reads whom every process acts as; each question then walks the
// descriptors of the processes that could open its device themselves, and
// only when none of them holds it, the descriptors of each other process
// numbered below kDescriptorsOfOthers: those can hold the device only if
// one that could handed it over, as a daemon does that opens its port
// before it gives up its rights. A process is walked once for each reach,
// so a run that tries many ports pays for one walk. Each descriptor is
// asked only what it is, from what the file system has cached (no fresh
// answer that a hung mount could withhold, no path that a deep directory
// makes long). Processes whose descriptors may not be read (another
// user's, for an ordinary user) do not count. The walks' questions
// together have kWalkBudgetMs (the listing of the processes is not one of
// them): past it the walks stop, and what they found still counts.
class HeldDevices {
 public:
  static constexpr int64_t kWalkBudgetMs = 400;
  // A descriptor takes the lowest number free, and such a daemon opens
  // its port early, before it has opened much else.
  static constexpr size_t kDescriptorsOfOthers = 64;

  explicit HeldDevices(ProcRoot& proc) : proc_(proc) {}
  bool Held(const struct stat& device);
  // True when a walk stopped at the budget, before every descriptor it was
  // to look at.
  bool CutShort() const { return cut_short_; }

 private:
  struct Process {
    std::string pid;
    std::optional<Credentials> credentials;  // nothing: unknown
    size_t reach = 0;                        // its descriptors below this number were walked
  };

  void ListProcesses();
  // Walks the descriptors of `process` numbered below `reach` unless done
  // before.
  void Walk(Process& process, size_t reach);
  bool Found(const struct stat& device) const;
  bool BudgetLeft();

  ProcRoot& proc_;
  std::optional<std::vector<Process>> processes_;  // all but this one
  std::vector<struct stat> held_;                  // one of each device
  std::set<std::pair<dev_t, dev_t>> seen_;         // (device, file system) of held_
  int64_t spent_ms_ = 0;
  bool cut_short_ = false;
};

// The process a UUCP lock file names: ten ASCII digits padded with blanks
// (and a line end), or a binary int as older programs write it; nothing
// when the bytes name none.
std::optional<pid_t> LockFilePid(const std::string& bytes);

// `dirs` less those that are not directories and those that are the same
// directory as one before (/var/lock is most often a link to /run/lock).
std::vector<std::string> DistinctDirectories(const std::vector<std::string>& dirs);

// A UUCP lock file that keeps a device: the file, the process it names
// and the file's owner.
struct PortLock {
  std::string file;
  pid_t pid = 0;
  uid_t owner = 0;
};

// The lock file LCK..<name> for one of `names` in one of `dirs` that keeps
// `device` (its owner, group and mode as stat gives them), if one does: it
// names a live process that could itself open the device (CouldOpen), and
// it belongs to root or to that process's user. The lock directory is
// anyone's to write, and a lock of someone who cannot use the port is
// nobody's lock. A process whose credentials /proc does not show counts
// only with root's file. Only a regular file is read, never followed or
// waited on, and only its first 64 bytes; anything else there (a FIFO, a
// link, a directory) is no lock. A lock whose process is gone is stale.
std::optional<PortLock> LockKeeping(const std::vector<std::string>& names,
                                    const struct stat& device,
                                    const std::vector<std::string>& dirs = {"/run/lock",
                                                                            "/var/lock"});

// The system's serial ports, their check for holders reading `proc`; the
// answer of SystemSerialPorts() reads /proc. For tests.
std::unique_ptr<SerialPorts> SerialPortsReading(ProcRoot& proc);

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_HOLDERS_POSIX_H_
