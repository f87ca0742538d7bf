// An event for the system's own log, where administrators' alerting looks:
// the Application event log on Windows, syslog elsewhere.
#ifndef LINEWATCHER_PLATFORM_SYSTEM_EVENT_H_
#define LINEWATCHER_PLATFORM_SYSTEM_EVENT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

struct SystemEvent {
  enum class Level { kInformation, kWarning, kError };

  uint16_t id = 0;  // the event ID administrators' triggers and queries name
  Level level = Level::kInformation;
  // Windows: the strings the program's message table puts in for %1, %2, ...
  std::vector<std::u16string> inserts;
  // The message with its inserts in place, for a log that keeps only text.
  std::u16string text;

  bool operator==(const SystemEvent&) const = default;
};

// The name the program's events go under: the event source on Windows,
// the syslog ident elsewhere.
inline constexpr char16_t kSystemEventSource[] = u"linewatcher";

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_SYSTEM_EVENT_H_
