// Files in a directory that others may write (POSIX): a save writes through
// nothing planted at its names, a symbolic link is followed only when its
// owner can be trusted, no one else's lock or permissions on the old file
// stop a save, and a lock file that only this user and root can hold keeps
// two runs apart.
#ifndef LINEWATCHER_PLATFORM_FILES_POSIX_H_
#define LINEWATCHER_PLATFORM_FILES_POSIX_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/fd.h"

namespace lw::posix_files {

// The file that loads and saves of `path` concern: `path` itself, or, when
// it is a symbolic link owned by the running user or by root, the file it
// points to (such links followed in turn). Nothing for a link of anyone
// else, nor for a link with a second name (a hard link to it): a user who
// can write the directory must not be able to point a root run at a file
// of root's.
std::optional<std::string> TrustedTarget(const std::string& path);

// The size of what loads of `path` would read: the entry at the name,
// looked at without following it, or for a link that TrustedTarget
// follows, the file it leads to (a directory counts, with size 0).
// Another user's link is sized as the link itself, and nothing it leads to
// is touched: a link into a mount that never answers must not hold the
// run. Nothing when no entry is there.
std::optional<int64_t> EntrySize(const std::string& path);

// Whether `path` is a directory, looked at as EntrySize looks: another
// user's link is not followed, so that a link into a hung mount cannot
// hold the run, and is no directory.
bool IsDirectory(const std::string& path);

// The regular file at `path` opened for reading, without following a link
// or waiting; nothing, without opening it, for a directory, a FIFO, a
// device or anything else there.
Fd OpenRegularFile(const std::string& path);

// Makes the file that `path` names (TrustedTarget) hold exactly `bytes`,
// through a new temporary file beside it that then takes its place. The
// old file is only looked at, never opened: the directory decides whether
// it may be replaced. The replaced file keeps its permission bits (0777
// only), and its owner and group when the run is root's. False, with the
// old file whole, when anything is in the way (see Env::ReplaceFileContent).
bool ReplaceFile(const std::string& path, const std::string& bytes);

// An exclusive lock (flock) on the run lock file at `path`; never waits.
// Made when missing, 0600, and given to the directory's owner when root
// makes it; one of the running user's or root's that others could open is
// made anew, so that no one keeps a hold on it. kUnavailable when it
// cannot be made or opened, is a link, a FIFO or a device, or belongs to
// another user (for a root run: to anyone but root and the directory's
// owner).
LockAttempt LockFile(const std::string& path);

}  // namespace lw::posix_files

#endif  // LINEWATCHER_PLATFORM_FILES_POSIX_H_
