#include "serial/posix_holders.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "platform/fd.h"
#include "platform/posix_io.h"

namespace lw {
namespace {

// Unix98 pseudo-terminal slaves (devices.txt: majors 136 to 143).
bool IsPtySlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class ProcDirectory final : public ProcRoot {
 public:
  std::vector<std::string> Processes() override {
    std::vector<std::string> pids = DirectoryNames("/proc").value_or(std::vector<std::string>{});
    pids.erase(std::remove_if(pids.begin(), pids.end(), [](const std::string& name) { return !AllDigits(name); }),
               pids.end());
    return pids;
  }

  std::vector<std::pair<std::string, std::string>> Links(const std::string& pid) override {
    std::vector<std::pair<std::string, std::string>> links;
    DIR* dir = opendir(("/proc/" + pid + "/fd").c_str());
    if (!dir) return links;
    char target[PATH_MAX];
    while (const dirent* entry = readdir(dir)) {
      // The link's text only: reading it touches nothing it leads to.
      const ssize_t n = readlinkat(dirfd(dir), entry->d_name, target, sizeof target);
      if (n > 0) links.emplace_back(entry->d_name, std::string(target, static_cast<size_t>(n)));
    }
    closedir(dir);
    return links;
  }

  // What the file system has cached, never a fresh answer: a link under
  // /dev/ may still lead into a mount of someone's own (a FUSE file system
  // under /dev/shm), whose server could leave a fresh stat waiting for ever.
  std::optional<struct stat> Stat(const std::string& pid, const std::string& fd) override {
    struct statx x;
    if (statx(AT_FDCWD, ("/proc/" + pid + "/fd/" + fd).c_str(), AT_STATX_DONT_SYNC,
              STATX_TYPE | STATX_INO, &x) != 0)
      return std::nullopt;
    struct stat st{};
    st.st_mode = x.stx_mode;
    st.st_ino = x.stx_ino;
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    return st;
  }
};

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The user a process runs as: the owner of its directory in /proc.
std::optional<uid_t> ProcessOwner(pid_t pid) {
  struct stat st;
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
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

// A lock of another live process, written by root or by that process's
// owner: anyone may write a file there, naming anyone's process.
bool Honoured(const LockFile& lock) {
  const std::optional<pid_t> pid = LockFilePid(lock.bytes);
  // This process writes no lock file: its own number there is a leftover
  // of an earlier process.
  if (!pid || *pid == getpid() || !Alive(*pid)) return false;
  return lock.owner == 0 || ProcessOwner(*pid) == lock.owner;
}

}  // namespace

bool SameDevice(const struct stat& a, const struct stat& b) {
  return a.st_rdev == b.st_rdev && (!IsPtySlave(a.st_rdev) || a.st_dev == b.st_dev);
}

ProcRoot& SystemProcRoot() {
  static ProcDirectory proc;
  return proc;
}

bool HeldDevices::Held(const struct stat& device) {
  if (!held_) Walk();
  return std::any_of(held_->begin(), held_->end(),
                     [&](const struct stat& held) { return SameDevice(held, device); });
}

void HeldDevices::Walk() {
  held_.emplace();
  std::set<std::pair<dev_t, dev_t>> seen;  // (device, file system)
  const std::string self = std::to_string(getpid());
  for (const std::string& pid : proc_.Processes()) {
    if (pid == self) continue;
    // A process that holds one device many times (a server's /dev/null)
    // is looked through once for it. Not so for pseudo-terminals: one
    // process can hold pts/3 of two devpts instances, and both read
    // "/dev/pts/3".
    std::set<std::string> looked_at;
    for (const auto& [fd, link] : proc_.Links(pid)) {
      if (link.compare(0, 5, "/dev/") != 0) continue;
      if (link.compare(0, 9, "/dev/pts/") != 0 && !looked_at.insert(link).second) continue;
      const std::optional<struct stat> st = proc_.Stat(pid, fd);
      if (st && S_ISCHR(st->st_mode) && seen.emplace(st->st_rdev, st->st_dev).second)
        held_->push_back(*st);
    }
  }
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
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && seen.emplace(st.st_dev, st.st_ino).second)
      distinct.push_back(dir);
  }
  return distinct;
}

bool LockedByLiveProcess(const std::vector<std::string>& names,
                         const std::vector<std::string>& dirs) {
  for (const std::string& path : DistinctDirectories(dirs)) {
    const Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) continue;
    for (const std::string& name : names) {
      const std::optional<LockFile> lock = ReadLockFile(dir.get(), "LCK.." + name);
      if (lock && Honoured(*lock)) return true;
    }
  }
  return false;
}

}  // namespace lw
