// Test helper: what a LogWriter logged, without the timestamps.
#ifndef LINEWATCHER_LOG_LOG_TEST_UTIL_H_
#define LINEWATCHER_LOG_LOG_TEST_UTIL_H_

#include <string>
#include <vector>

#include "log/log_writer.h"

namespace lw {

inline std::vector<std::u16string> MessagesOf(const LogWriter& log) {
  std::vector<std::u16string> messages;
  for (const auto& line : log.ActivityLog) messages.push_back(line.substr(22));  // "dd.mm.yy hh:nn:ss:zzz "
  return messages;
}

}  // namespace lw

#endif  // LINEWATCHER_LOG_LOG_TEST_UTIL_H_
