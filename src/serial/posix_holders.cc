#include "serial/posix_holders.h"

#include <errno.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/posix_io.h"

namespace lw {
namespace {

// Unix98 pseudo-terminal slaves (devices.txt: majors 136 to 143).
bool IsPtySlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool DescriptorsLeadTo(const std::string& fd_dir, const struct stat& device) {
  // Gone, or not ours to read: no holder that we can see.
  const auto descriptors = DirectoryNames(fd_dir).value_or(std::vector<std::string>{});
  return std::any_of(descriptors.begin(), descriptors.end(), [&](const std::string& fd) {
    struct stat st;
    return AllDigits(fd) && stat((fd_dir + "/" + fd).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           SameDevice(st, device);
  });
}

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

bool SameDevice(const struct stat& a, const struct stat& b) {
  return a.st_rdev == b.st_rdev && (!IsPtySlave(a.st_rdev) || a.st_dev == b.st_dev);
}

bool OpenInAnotherProcess(const struct stat& device, const std::string& proc) {
  const auto pids = DirectoryNames(proc).value_or(std::vector<std::string>{});
  const std::string self = std::to_string(getpid());
  return std::any_of(pids.begin(), pids.end(), [&](const std::string& pid) {
    return AllDigits(pid) && pid != self && DescriptorsLeadTo(proc + "/" + pid + "/fd", device);
  });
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

bool LockedByLiveProcess(const std::vector<std::string>& names,
                         const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    for (const std::string& name : names) {
      std::ifstream file(dir + "/LCK.." + name, std::ios::binary);
      if (!file) continue;
      char buffer[64];
      file.read(buffer, sizeof buffer);
      const std::string bytes(buffer, static_cast<size_t>(file.gcount()));
      const std::optional<pid_t> pid = LockFilePid(bytes);
      // This process writes no lock file: its own number there is a
      // leftover of an earlier process.
      if (pid && *pid != getpid() && Alive(*pid)) return true;
    }
  }
  return false;
}

}  // namespace lw
