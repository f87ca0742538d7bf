#include "platform/files_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <utility>

#include "platform/io_posix.h"

namespace lw::posix_files {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// Rounds of making or finding the run lock file before giving up on it:
// each lost round means someone else changed the file at its name.
constexpr int kLockRounds = 4;
// Opened only to look at or lock: no link followed, no wait, no terminal.
constexpr int kLookOnly = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True while `name` is the very file open at `fd`.
bool NameIsFile(const std::string& name, int fd) {
  struct stat at_name, opened;
  return lstat(name.c_str(), &at_name) == 0 && fstat(fd, &opened) == 0 && SameFile(at_name, opened);
}

// Fails with the error that says what stands at a file's name instead of
// a regular file.
bool NotARegularFile(const struct stat& st) {
  errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  return false;
}

// True when the kernel's list of file locks names the file, or when that
// list cannot be read. For a file that this user may not open, which
// flock cannot try.
bool ListedAsLocked(const struct stat& file) {
  Fd fd(open("/proc/locks", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return true;
  std::string text;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd.get(), buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  if (n < 0) return true;
  // Each lock is a line such as "1: FLOCK  ADVISORY  WRITE 1234 fe:00:56789 0 EOF",
  // its file given as major:minor (hex) and inode.
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    unsigned major_id, minor_id;
    uintmax_t inode;
    char rest;
    if (sscanf(word.c_str(), "%x:%x:%" SCNuMAX "%c", &major_id, &minor_id, &inode, &rest) == 3 &&
        major_id == major(file.st_dev) && minor_id == minor(file.st_dev) && inode == file.st_ino)
      return true;
  }
  return false;
}

// Clears the way for a new temporary at `temp`. What a save killed midway
// left there (a regular file of the running user or of root that no save
// holds) is removed; anything else there (a link, a FIFO, a device, another
// user's file, a save going on) makes this save fail without touching it.
bool ClearTemporary(const std::string& temp) {
  struct stat st;
  if (lstat(temp.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || !Trusted(st.st_uid)) {
    errno = EEXIST;
    return false;
  }
  Fd stale(open(temp.c_str(), kLookOnly));
  if (stale.valid()) {
    if (flock(stale.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Holding its lock, no save can be using it or move it away.
    if (!NameIsFile(temp, stale.get())) {
      errno = EEXIST;
      return false;
    }
  } else {
    // Root's private temporary, seen by another user: its lock is looked
    // up instead of tried.
    struct stat again;
    if (errno != EACCES || ListedAsLocked(st) || lstat(temp.c_str(), &again) != 0 ||
        !SameFile(st, again)) {
      errno = EEXIST;
      return false;
    }
  }
  return unlink(temp.c_str()) == 0;
}

// The old file's permission bits, and its owner and group when this run may
// give them (root), on the new file. Set-user-ID, set-group-ID and sticky
// bits stay behind: a file the program writes is no program. Where the file
// system refuses, the new file stays this user's and 0600: less open than
// the old one, never more.
bool TakeOverAttributes(int fd, const struct stat& old) {
  const bool owner_kept = geteuid() != 0 || fchown(fd, old.st_uid, old.st_gid) == 0;
  return fchmod(fd, old.st_mode & 0777) == 0 && owner_kept;
}

// Whose run lock file a run may hold: its own or root's, and a root run
// also the directory owner's, to whom it gives the ones it makes.
bool MayHoldLock(const struct stat& lock, const std::string& path) {
  if (Trusted(lock.st_uid)) return true;
  struct stat dir;
  return geteuid() == 0 && stat(DirectoryOf(path).c_str(), &dir) == 0 && lock.st_uid == dir.st_uid;
}

// A new run lock file at `path`: 0600, and when root makes it, the
// directory owner's, so that the user whose folder it is can hold it in
// later runs.
Fd MakeLockFile(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  struct stat dir;
  if (fd.valid() && geteuid() == 0 && stat(DirectoryOf(path).c_str(), &dir) == 0 &&
      fchown(fd.get(), dir.st_uid, dir.st_gid) != 0) {
    // Root's own, then: still a lock that two runs of root share.
  }
  return fd;
}

}  // namespace

std::optional<std::string> TrustedTarget(const std::string& path) {
  std::string current = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // A second name of someone else's link (a hard link made where the
    // kernel lets anyone link anything) would pass for that owner's own.
    if (!Trusted(st.st_uid) || st.st_nlink > 1) {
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

std::optional<int64_t> EntrySize(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    const std::optional<std::string> target = TrustedTarget(path);
    if (target && lstat(target->c_str(), &st) != 0) return std::nullopt;
  }
  return S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
}

bool IsDirectory(const std::string& path) {
  const std::optional<std::string> target = TrustedTarget(path);
  struct stat st;
  return target && lstat(target->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Fd OpenRegularFile(const std::string& path) {
  struct stat at_name;
  if (lstat(path.c_str(), &at_name) != 0) return Fd();
  if (!S_ISREG(at_name.st_mode)) {
    NotARegularFile(at_name);
    return Fd();
  }
  Fd fd(open(path.c_str(), kLookOnly));
  struct stat opened;
  if (!fd.valid() || fstat(fd.get(), &opened) != 0) return Fd();
  // Something else may have taken the name since it was looked at.
  if (!SameFile(at_name, opened)) {
    errno = EAGAIN;
    return Fd();
  }
  return fd;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::optional<std::string> target = TrustedTarget(path);
  if (!target) return false;
  // The old file is only looked at: whether it may be replaced is the
  // rename's answer (the directory's permissions), so neither its own
  // permission bits nor anyone's lock on it stop the save. Only a regular
  // file is replaced.
  struct stat old;
  const bool exists = lstat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !S_ISREG(old.st_mode)) return NotARegularFile(old);

  // One temporary name per file, always a new file of this save's own: a
  // second instance finds it there and locked, and a run killed mid-save
  // leaves at most this one file behind, which the next save removes. It
  // starts private when it will take over an existing file's bits.
  const std::string temp = *target + ".tmp";
  if (!ClearTemporary(temp)) return false;
  Fd temp_file(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    exists ? 0600 : 0644));
  if (!temp_file.valid()) return false;
  // Another save may have removed it before the lock was ours; then the
  // name is no longer this file's and must not be touched.
  if (flock(temp_file.get(), LOCK_EX | LOCK_NB) != 0 || !NameIsFile(temp, temp_file.get())) {
    errno = EEXIST;
    return false;
  }
  if (exists) TakeOverAttributes(temp_file.get(), old);
  // A write past the file-size limit fails here like one on a full disk.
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
  for (int round = 0; round < kLockRounds; ++round) {
    struct stat at_name;
    Fd fd;
    if (lstat(path.c_str(), &at_name) != 0) {
      if (errno != ENOENT) return attempt;
      fd = MakeLockFile(path);
      if (!fd.valid() && errno == EEXIST) continue;  // another run made it first
    } else {
      if (!S_ISREG(at_name.st_mode) || !MayHoldLock(at_name, path)) return attempt;
      // One that others could open (an older run made it 0644) is made
      // anew, so that a hold someone took on it is a hold on nothing.
      if ((at_name.st_mode & 0777) != 0600 && unlink(path.c_str()) == 0) continue;
      fd = Fd(open(path.c_str(), kLookOnly));
      struct stat opened;
      if (fd.valid() && (fstat(fd.get(), &opened) != 0 || !SameFile(at_name, opened))) continue;
      // Where it cannot be made anew, one of this user's is closed in place.
      if (fd.valid() && at_name.st_uid == geteuid() && fchmod(fd.get(), 0600) != 0) {
        // Left as it is: the lock still keeps this user's runs apart.
      }
    }
    if (!fd.valid()) return attempt;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) attempt.state = LockAttempt::kBusy;
      return attempt;
    }
    // The lock counts only while the name still leads to this file: a
    // run that made it anew meanwhile holds the one that counts.
    if (!NameIsFile(path, fd.get())) continue;
    attempt.state = LockAttempt::kTaken;
    attempt.lock = std::make_unique<FlockHold>(std::move(fd));
    return attempt;
  }
  return attempt;
}

}  // namespace lw::posix_files
