#ifndef LINEWATCHER_LOG_TIMESTAMP_H_
#define LINEWATCHER_LOG_TIMESTAMP_H_

#include <string>

#include "platform/env.h"

namespace lw {

// "dd.mm.yy hh:nn:ss:zzz", each ':' being the regional time separator.
std::u16string FormatTimestamp(const LocalTime& time, char16_t separator);

}  // namespace lw

#endif  // LINEWATCHER_LOG_TIMESTAMP_H_
