// The Application event log. The message table built into linewatcher.exe
// holds each event's text under its full message ID (the level's severity
// in the top two bits, as the message compiler numbers it), so Event
// Viewer shows the text with the inserts put in wherever the source is
// registered with the program as its EventMessageFile. Unregistered, the
// event is still logged, with its ID, level and inserts.
#include <windows.h>

#include <vector>

#include "platform/handle_win32.h"
#include "platform/system_log.h"

namespace lw {
namespace {

struct LevelBits {
  WORD type;
  DWORD severity;  // the message ID's top two bits
};

LevelBits BitsOf(SystemEvent::Level level) {
  switch (level) {
    case SystemEvent::Level::kError: return {EVENTLOG_ERROR_TYPE, 3};
    case SystemEvent::Level::kWarning: return {EVENTLOG_WARNING_TYPE, 2};
    case SystemEvent::Level::kInformation: break;
  }
  return {EVENTLOG_INFORMATION_TYPE, 1};
}

}  // namespace

bool ReportToSystemLog(const SystemEvent& event) {
  HANDLE source =
      RegisterEventSourceW(nullptr, reinterpret_cast<const wchar_t*>(kSystemEventSource));
  if (!source) return false;
  std::vector<const wchar_t*> strings;
  for (const std::u16string& insert : event.inserts) strings.push_back(W(insert));
  const LevelBits bits = BitsOf(event.level);
  const BOOL reported = ReportEventW(source, bits.type, 0, (bits.severity << 30) | event.id,
                                     nullptr, static_cast<WORD>(strings.size()), 0,
                                     strings.empty() ? nullptr : strings.data(), nullptr);
  DeregisterEventSource(source);
  return reported != FALSE;
}

}  // namespace lw
