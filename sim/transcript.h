// A log of every command received, for tests to read back.
#ifndef LINEWATCHER_SIM_TRANSCRIPT_H_
#define LINEWATCHER_SIM_TRANSCRIPT_H_

#include <chrono>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace upssim {

using lw::Fd;

// One line per command: milliseconds since start, a tab, the command
// without its CR, any byte outside 0x20..0x7E written as \xNN (upper-case
// hex), a tab, and the line settings it arrived with ("2400 8N1"). Each
// line is written with one append, so a reader never sees half of one.
class Transcript {
 public:
  Transcript() = default;  // records nothing
  // Appends to `path`, creating it. Throws std::system_error on failure.
  explicit Transcript(const std::string& path);

  void Record(std::chrono::milliseconds since_start, std::string_view command,
              std::string_view line_settings);

 private:
  Fd fd_;
};

// The command as it appears in a transcript line.
std::string EscapeCommand(std::string_view command);

}  // namespace upssim

#endif  // LINEWATCHER_SIM_TRANSCRIPT_H_
