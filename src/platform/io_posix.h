// Small POSIX helpers that the files, the console and the serial port
// share: a write that finishes what it starts, the monotonic clock, and the
// names in a directory.
#ifndef LINEWATCHER_PLATFORM_IO_POSIX_H_
#define LINEWATCHER_PLATFORM_IO_POSIX_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

// Writes all of `bytes` to `fd`, going on after a signal. When the
// descriptor would block, `wait_writable` waits for room and answers
// whether to go on; without it such a descriptor fails. False, errno set,
// when a write fails or writes nothing.
bool WriteAll(int fd, std::string_view bytes, const std::function<bool()>& wait_writable = nullptr);

// Milliseconds on the monotonic clock, from an unspecified start.
int64_t MonotonicMs();

// The names of the entries of directory `path`, "." and ".." left out, in
// the directory's own order; nothing when it cannot be read.
std::optional<std::vector<std::string>> DirectoryNames(const std::string& path);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_IO_POSIX_H_
