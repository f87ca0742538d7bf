// The program's own file, found from argv[0] the way the system found it
// from the command: for when /proc/self/exe cannot be read (no /proc in a
// container or chroot).
#ifndef LINEWATCHER_PLATFORM_PROGRAM_FILE_POSIX_H_
#define LINEWATCHER_PLATFORM_PROGRAM_FILE_POSIX_H_

#include <optional>
#include <string>

namespace lw {

// A name with a slash is the file itself, taken against the working
// directory when relative; a bare name is looked up in `search_path`
// (PATH: ':'-separated, an empty entry meaning the working directory), as
// execvp does: the first regular file there that may be executed. The
// answer is absolute, with every link resolved, as /proc/self/exe gives
// it; nothing when no such file is found.
std::optional<std::string> FindProgramFile(const std::string& argv0, const char* search_path);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_PROGRAM_FILE_POSIX_H_
