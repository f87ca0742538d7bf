// Files in a directory that others may write (POSIX): a save writes through
// nothing planted at its names, a symbolic link is followed only when its
// owner can be trusted, and a lock file keeps two runs apart.
#ifndef LINEWATCHER_PLATFORM_POSIX_FILES_H_
#define LINEWATCHER_PLATFORM_POSIX_FILES_H_

#include <optional>
#include <string>

#include "platform/env.h"

namespace lw::posix_files {

// The file that loads and saves of `path` concern: `path` itself, or, when
// it is a symbolic link owned by the running user or by root, the file it
// points to (such links followed in turn). Nothing for a link of anyone
// else: a user who can write the directory must not be able to point a
// root run at a file of root's.
std::optional<std::string> TrustedTarget(const std::string& path);

// Makes the file that `path` names (TrustedTarget) hold exactly `bytes`,
// through a new temporary file beside it that then takes its place. The
// replaced file keeps its permission bits, and its owner and group when the
// run is root's. False, with the old file whole, when anything is in the
// way (see Env::ReplaceFileContent).
bool ReplaceFile(const std::string& path, const std::string& bytes);

// An exclusive lock (flock) on the plain file at `path`, made when missing
// and left in place; never waits. kUnavailable when it cannot be made or
// opened, or is a link, a FIFO or a device.
LockAttempt LockFile(const std::string& path);

}  // namespace lw::posix_files

#endif  // LINEWATCHER_PLATFORM_POSIX_FILES_H_
