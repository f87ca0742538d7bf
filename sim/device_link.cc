#include "device_link.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace upssim {
namespace {

std::string ErrorText(const std::string& what) { return what + ": " + ::strerror(errno); }

// The target of the symlink at `path`, or nothing if it is not one.
std::optional<std::string> ReadLink(const std::string& path) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

void DeviceLink::Create(std::string path, const std::string& target) {
  Remove();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      throw std::runtime_error(path + " exists and is not a symlink; not replacing it");
    }
    if (::unlink(path.c_str()) != 0) throw std::runtime_error(ErrorText("unlink " + path));
  } else if (errno != ENOENT) {
    throw std::runtime_error(ErrorText(path));
  }
  if (::symlink(target.c_str(), path.c_str()) != 0) {
    throw std::runtime_error(ErrorText("symlink " + path));
  }
  path_ = std::move(path);
  target_ = target;
}

void DeviceLink::Remove() {
  if (path_.empty()) return;
  if (ReadLink(path_) == target_) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace upssim
