#ifndef LINEWATCHER_LOG_TIMESTAMP_H_
#define LINEWATCHER_LOG_TIMESTAMP_H_

#include <cstddef>
#include <string>

#include "platform/env.h"

namespace lw {

// "dd.mm.yy hh:nn:ss:zzz", each ':' being the regional time separator.
std::u16string FormatTimestamp(const LocalTime& time, char16_t separator);

// A log line begins with its timestamp and a blank: the message starts
// this many characters in.
inline constexpr size_t kStampedLineMessageStart = 22;

}  // namespace lw

#endif  // LINEWATCHER_LOG_TIMESTAMP_H_
