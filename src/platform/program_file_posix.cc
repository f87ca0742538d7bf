#include "platform/program_file_posix.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace lw {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> Resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::optional<std::string> FindProgramFile(const std::string& argv0, const char* search_path) {
  if (argv0.empty()) return std::nullopt;
  if (argv0.find('/') != std::string::npos) return Resolved(argv0);
  // The shell's own default when PATH is unset.
  const std::string entries = search_path ? search_path : "/usr/bin:/bin";
  for (size_t start = 0;;) {
    const size_t end = std::min(entries.find(':', start), entries.size());
    const std::string dir = entries.substr(start, end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
    if (IsExecutableFile(candidate)) return Resolved(candidate);
    if (end == entries.size()) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace lw
