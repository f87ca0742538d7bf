#include "transcript.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace upssim {

Transcript::Transcript(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
  if (!fd_.valid()) {
    throw std::system_error(errno, std::generic_category(), "transcript " + path);
  }
}

void Transcript::Record(std::chrono::milliseconds since_start, std::string_view command,
                        std::string_view line_settings) {
  if (!fd_.valid()) return;
  const std::string line = std::to_string(since_start.count()) + '\t' + EscapeCommand(command) +
                           '\t' + std::string(line_settings) + '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_.get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(errno, std::generic_category(), "transcript");
    done += static_cast<std::size_t>(n);
  }
}

std::string EscapeCommand(std::string_view command) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : command) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace upssim
