/*
 * Wraps write, clock_gettime and readdir so that callers need not handle partial writes, time
 * units or the dot entries.
 */
#include "platform/io_posix.h"

#include <dirent.h>
#include <errno.h>
#include <time.h>
#include <unistd.h>

namespace lw {

bool WriteAll(int fd, std::string_view bytes, const std::function<bool()>& wait_writable) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable) {
      // Nothing was taken off bytes, so the next round offers the same ones again.
      if (!wait_writable()) return false;
    } else {
      // A write of zero bytes sets no errno, so one is supplied for the caller.
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 345678901 ns give 2345; the fraction is cut off.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::optional<std::vector<std::string>> DirectoryNames(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace lw
