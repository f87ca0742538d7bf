#include "platform/posix_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "platform/fd.h"
#include "platform/posix_io.h"

namespace lw::posix_files {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

class FlockHold final : public FileLock {
 public:
  explicit FlockHold(Fd fd) : fd_(std::move(fd)) {}

 private:
  Fd fd_;  // closing it lets the lock go
};

bool Trusted(uid_t owner) { return owner == geteuid() || owner == 0; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// True while `name` is the very file open at `fd`.
bool NameIsFile(const std::string& name, int fd) {
  struct stat at_name, opened;
  return lstat(name.c_str(), &at_name) == 0 && fstat(fd, &opened) == 0 &&
         at_name.st_dev == opened.st_dev && at_name.st_ino == opened.st_ino;
}

// Clears the way for a new temporary at `temp`. What a save killed midway
// left there (a regular file of the running user that no save holds) is
// removed; anything else there (a link, a FIFO, a device, someone else's
// file, a save going on) makes this save fail without touching it.
bool ClearTemporary(const std::string& temp) {
  struct stat st;
  if (lstat(temp.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    errno = EEXIST;
    return false;
  }
  // Opened only to try its lock: read-only, no link followed, no wait.
  Fd stale(open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!stale.valid() || flock(stale.get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Holding its lock, no save can be using it or move it away.
  if (!NameIsFile(temp, stale.get())) {
    errno = EEXIST;
    return false;
  }
  return unlink(temp.c_str()) == 0;
}

// The old file's permission bits, and its owner and group when this run may
// give them (root), on the new file. Where the file system refuses, the new
// file stays root's and 0600: less open than the old one, never more.
bool TakeOverAttributes(int fd, const struct stat& old) {
  const bool owner_kept = geteuid() != 0 || fchown(fd, old.st_uid, old.st_gid) == 0;
  return fchmod(fd, old.st_mode & 07777) == 0 && owner_kept;
}

}  // namespace

std::optional<std::string> TrustedTarget(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (!Trusted(st.st_uid)) {
      errno = EACCES;
      return std::nullopt;
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
    const std::string link(buffer, static_cast<size_t>(n));
    current = link[0] == '/' ? link : DirectoryOf(current) + "/" + link;
  }
  errno = ELOOP;
  return std::nullopt;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::optional<std::string> target = TrustedTarget(path);
  if (!target) return false;
  // The file replaced must be a writable regular file that no one else
  // holds (locks); a link that appeared since is not followed.
  Fd old_file(open(target->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat old{};
  if (!old_file.valid() && errno != ENOENT) return false;
  if (old_file.valid() && (fstat(old_file.get(), &old) != 0 || !S_ISREG(old.st_mode) ||
                           flock(old_file.get(), LOCK_EX | LOCK_NB) != 0))
    return false;

  // One temporary name per file, always a new file of this save's own: a
  // second instance finds it there and locked, and a run killed mid-save
  // leaves at most this one file behind, which the next save removes. It
  // starts private when it will take over an existing file's bits.
  const std::string temp = *target + ".tmp";
  if (!ClearTemporary(temp)) return false;
  Fd temp_file(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    old_file.valid() ? 0600 : 0644));
  if (!temp_file.valid()) return false;
  // Another save may have removed it before the lock was ours; then the
  // name is no longer this file's and must not be touched.
  if (flock(temp_file.get(), LOCK_EX | LOCK_NB) != 0 || !NameIsFile(temp, temp_file.get())) {
    errno = EEXIST;
    return false;
  }
  if (old_file.valid()) TakeOverAttributes(temp_file.get(), old);
  const bool written = WriteAll(temp_file.get(), bytes) && fsync(temp_file.get()) == 0;
  if (!written || rename(temp.c_str(), target->c_str()) != 0) {
    const int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
  }
  Fd dir(open(DirectoryOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) fsync(dir.get());
  return true;
}

LockAttempt LockFile(const std::string& path) {
  LockAttempt attempt;
  Fd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
             0644));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return attempt;
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) attempt.state = LockAttempt::kBusy;
    return attempt;
  }
  attempt.state = LockAttempt::kTaken;
  attempt.lock = std::make_unique<FlockHold>(std::move(fd));
  return attempt;
}

}  // namespace lw::posix_files
