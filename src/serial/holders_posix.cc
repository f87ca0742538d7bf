#include "serial/holders_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "platform/fd.h"
#include "platform/io_posix.h"

namespace lw {
namespace {

// Unix98 pseudo-terminal slaves (devices.txt: majors 136 to 143).
bool IsPtySlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the entry `name` of the directory `dir` leads to, as cached.
std::optional<struct stat> CachedStat(int dir, const char* name) {
  struct statx x;
  if (statx(dir, name, AT_STATX_DONT_SYNC, STATX_TYPE, &x) != 0) return std::nullopt;
  struct stat st {};
  st.st_mode = x.stx_mode;
  st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  return st;
}

std::optional<Credentials> CredentialsOf(pid_t pid);

class ProcDirectory final : public ProcRoot {
 public:
  static constexpr size_t kAskedOneByOne = 256;

  std::vector<std::string> Processes() override {
    std::vector<std::string> pids = DirectoryNames("/proc").value_or(std::vector<std::string>{});
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](const std::string& name) { return !AllDigits(name); }),
               pids.end());
    return pids;
  }

  // What the file system has cached, never a fresh answer: a descriptor
  // may lead into a mount of someone's own (a FUSE file system) or a hung
  // network share, whose server could leave a fresh stat waiting for ever.
  // Asked relative to the directory, so that no path is built for it. A
  // few numbers are asked for one by one: a directory read would list
  // thousands of descriptors to hand over the first few.
  void EachDescriptor(const std::string& pid, size_t below,
                      const std::function<bool(const struct stat&)>& look) override {
    const Fd fd_dir(open(("/proc/" + pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_dir.valid()) return;
    if (below <= kAskedOneByOne) {
      for (size_t fd = 0; fd < below; ++fd) {
        const std::optional<struct stat> st = CachedStat(fd_dir.get(), std::to_string(fd).c_str());
        if (st && !look(*st)) return;
      }
      return;
    }
    const int copy = dup(fd_dir.get());
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (!dir) {
      if (copy >= 0) close(copy);
      return;
    }
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || std::strtoull(entry->d_name, nullptr, 10) >= below) continue;
      const std::optional<struct stat> st = CachedStat(dirfd(dir), entry->d_name);
      if (st && !look(*st)) break;
    }
    closedir(dir);
  }

  std::optional<Credentials> CredentialsOf(const std::string& pid) override {
    return lw::CredentialsOf(static_cast<pid_t>(std::stoll(pid)));
  }

  int64_t NowMs() override { return MonotonicMs(); }
};

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The numbers after a "Name:" line's tab, from its own line of `status`.
std::vector<unsigned long long> StatusNumbers(const std::string& status, const std::string& name,
                                              int base = 10) {
  std::vector<unsigned long long> numbers;
  const size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return numbers;
  const size_t end = status.find('\n', at + 1);
  const std::string line = status.substr(at + name.size() + 2, end - at - name.size() - 2);
  const char* p = line.c_str();
  for (;;) {
    char* next = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(p, &next, base);
    if (next == p || errno != 0) break;
    numbers.push_back(n);
    p = next;
  }
  return numbers;
}

// The user namespace of a process, as its ns/user link leads; nothing
// when that is not ours to see (another user's process, for an ordinary
// user).
std::optional<std::pair<dev_t, ino_t>> UserNamespaceOf(const std::string& pid) {
  struct stat st;
  if (stat(("/proc/" + pid + "/ns/user").c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

// Read from /proc/<pid>/status; nothing when it cannot be read (the
// process is gone, or /proc shows this user only its own). The status
// shows capabilities as the process holds them in its own user namespace:
// they count only when that is this program's.
std::optional<Credentials> CredentialsOf(pid_t pid) {
  const std::string proc = std::to_string(pid);
  const Fd fd(open(("/proc/" + proc + "/status").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string status = "\n";
  char buffer[4096];
  // A process in the most groups the kernel allows has a long Groups line.
  while (status.size() < (1 << 20)) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    status.append(buffer, static_cast<size_t>(n));
  }
  const std::vector<unsigned long long> uids = StatusNumbers(status, "Uid"),
                                        gids = StatusNumbers(status, "Gid"),
                                        caps = StatusNumbers(status, "CapEff", 16);
  if (uids.size() < 2 || gids.size() < 2) return std::nullopt;
  Credentials credentials;
  credentials.uid = static_cast<uid_t>(uids[1]);
  credentials.gid = static_cast<gid_t>(gids[1]);
  for (unsigned long long group : StatusNumbers(status, "Groups"))
    credentials.groups.push_back(static_cast<gid_t>(group));
  constexpr unsigned kCapDacOverride = 1;
  if (!caps.empty() && ((caps[0] >> kCapDacOverride) & 1) != 0) {
    static const std::optional<std::pair<dev_t, ino_t>> ours = UserNamespaceOf("self");
    const std::optional<std::pair<dev_t, ino_t>> its = UserNamespaceOf(proc);
    credentials.overrides_permissions = ours && its == ours;
  }
  return credentials;
}

struct LockFile {
  uid_t owner;
  std::string bytes;  // the first 64
};

// The lock file `name` in the open directory `dir` when it is a regular
// file. Anything else is neither opened nor followed: a FIFO would wait
// for a writer for ever, and a link to a terminal would open it.
std::optional<LockFile> ReadLockFile(int dir, const std::string& name) {
  struct stat seen;
  if (fstatat(dir, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
    return std::nullopt;
  const Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  // Something else may have taken the name since it was looked at.
  struct stat opened;
  if (fstat(fd.get(), &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
    return std::nullopt;
  char buffer[64];
  size_t got = 0;
  while (got < sizeof buffer) {
    const ssize_t n = read(fd.get(), buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return LockFile{opened.st_uid, std::string(buffer, got)};
}

// The process of a lock of another live process that could use the
// device, written by root or by that process's user: anyone may write a
// file there, naming anyone's process.
std::optional<pid_t> Honoured(const LockFile& lock, const struct stat& device) {
  const std::optional<pid_t> pid = LockFilePid(lock.bytes);
  // This process writes no lock file: its own number there is a leftover
  // of an earlier process.
  if (!pid || *pid == getpid() || !Alive(*pid)) return std::nullopt;
  const std::optional<Credentials> process = CredentialsOf(*pid);
  if (!process) return lock.owner == 0 ? pid : std::nullopt;
  if (!CouldOpen(*process, device)) return std::nullopt;
  return lock.owner == 0 || lock.owner == process->uid ? pid : std::nullopt;
}

}  // namespace

bool CouldOpen(const Credentials& process, const struct stat& device) {
  const auto grants = [&](mode_t read_write) {
    return (device.st_mode & read_write) == read_write;
  };
  if (process.uid == 0 || process.overrides_permissions || grants(S_IROTH | S_IWOTH)) return true;
  if (process.uid == device.st_uid && grants(S_IRUSR | S_IWUSR)) return true;
  const bool in_group = process.gid == device.st_gid ||
                        std::find(process.groups.begin(), process.groups.end(), device.st_gid) !=
                            process.groups.end();
  return in_group && grants(S_IRGRP | S_IWGRP);
}

bool SameDevice(const struct stat& a, const struct stat& b) {
  return a.st_rdev == b.st_rdev && (!IsPtySlave(a.st_rdev) || a.st_dev == b.st_dev);
}

ProcRoot& SystemProcRoot() {
  static ProcDirectory proc;
  return proc;
}

bool HeldDevices::Held(const struct stat& device) {
  if (!processes_) ListProcesses();
  // Those that could open the device first: a crowd of descriptors
  // elsewhere must not use up the budget before them.
  for (Process& process : *processes_)
    if (!process.credentials || CouldOpen(*process.credentials, device))
      Walk(process, std::numeric_limits<size_t>::max());
  if (Found(device)) return true;
  for (Process& process : *processes_) Walk(process, kDescriptorsOfOthers);
  return Found(device);
}

// Not counted in the walks' budget: anyone may start processes enough to
// spend it here, before any holder is looked at. The list grows only
// with the number of processes, which the system bounds.
void HeldDevices::ListProcesses() {
  processes_.emplace();
  const std::string self = std::to_string(getpid());
  for (std::string& pid : proc_.Processes()) {
    if (pid == self) continue;
    std::optional<Credentials> credentials = proc_.CredentialsOf(pid);
    processes_->push_back(Process{std::move(pid), std::move(credentials)});
  }
}

bool HeldDevices::BudgetLeft() {
  if (spent_ms_ > kWalkBudgetMs) cut_short_ = true;
  return !cut_short_;
}

void HeldDevices::Walk(Process& process, size_t reach) {
  if (process.reach >= reach || !BudgetLeft()) return;
  const int64_t start = proc_.NowMs();
  proc_.EachDescriptor(process.pid, reach, [&](const struct stat& st) {
    if (spent_ms_ + (proc_.NowMs() - start) > kWalkBudgetMs) {
      cut_short_ = true;
      return false;
    }
    // Pseudo-terminal numbers repeat across devpts instances, so each
    // device is kept once for each file system it is on.
    if (S_ISCHR(st.st_mode) && seen_.emplace(st.st_rdev, st.st_dev).second) held_.push_back(st);
    return true;
  });
  spent_ms_ += proc_.NowMs() - start;
  if (!cut_short_) process.reach = reach;
}

bool HeldDevices::Found(const struct stat& device) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const struct stat& held) { return SameDevice(held, device); });
}

std::optional<pid_t> LockFilePid(const std::string& bytes) {
  const size_t first = bytes.find_first_not_of(" \n");
  const size_t last = bytes.find_last_not_of(" \n");
  const std::string text = first == std::string::npos ? "" : bytes.substr(first, last - first + 1);
  long long pid = 0;
  if (AllDigits(text)) {
    if (text.size() > 10) return std::nullopt;
    pid = std::stoll(text);
  } else if (bytes.size() == sizeof(int)) {
    int binary = 0;
    std::memcpy(&binary, bytes.data(), sizeof binary);
    pid = binary;
  }
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

std::vector<std::string> DistinctDirectories(const std::vector<std::string>& dirs) {
  std::vector<std::string> distinct;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const std::string& dir : dirs) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        seen.emplace(st.st_dev, st.st_ino).second)
      distinct.push_back(dir);
  }
  return distinct;
}

std::optional<PortLock> LockKeeping(const std::vector<std::string>& names,
                                    const struct stat& device,
                                    const std::vector<std::string>& dirs) {
  for (const std::string& path : DistinctDirectories(dirs)) {
    const Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) continue;
    for (const std::string& name : names) {
      const std::optional<LockFile> lock = ReadLockFile(dir.get(), "LCK.." + name);
      if (!lock) continue;
      if (const std::optional<pid_t> pid = Honoured(*lock, device))
        return PortLock{path + "/LCK.." + name, *pid, lock->owner};
    }
  }
  return std::nullopt;
}

}  // namespace lw
