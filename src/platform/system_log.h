// The system's own log behind Env::ReportSystemEvent, one implementation
// per OS: system_log_win32.cc (the Application event log) and
// system_log_posix.cc (syslog).
#ifndef LINEWATCHER_PLATFORM_SYSTEM_LOG_H_
#define LINEWATCHER_PLATFORM_SYSTEM_LOG_H_

#include "platform/system_event.h"

namespace lw {

// True when the system took the event.
bool ReportToSystemLog(const SystemEvent& event);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_SYSTEM_LOG_H_
