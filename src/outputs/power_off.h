// Carrying out a power-off step through the system: the call, its line in
// the activity log, and the event that reports it.
#ifndef LINEWATCHER_OUTPUTS_POWER_OFF_H_
#define LINEWATCHER_OUTPUTS_POWER_OFF_H_

#include <cstdint>
#include <optional>
#include <string>

#include "log/log_writer.h"
#include "outputs/power_off_decision.h"
#include "platform/env.h"
#include "platform/system_event.h"

namespace lw {

struct PowerOffDone {
  std::optional<int64_t> ours;  // our shutdown's deadline while it is pending
  std::optional<SystemEvent> event;
};

// Takes `step` for `signal` (the UPS on `port`), with `ours` the deadline
// of the shutdown this program has pending. A shutdown someone else has
// pending is never touched: scheduling then finds it, and the run logs
// that. A call the system refuses is logged with the system's text, and
// the run goes on.
PowerOffDone CarryOutPowerOff(Env& env, LogWriter& log, const PowerOffStep& step,
                              PowerSignal signal, std::optional<int64_t> ours,
                              const std::u16string& port);

// "HH:MM:SS", local time.
std::u16string ClockText(Env& env, int64_t unix_seconds);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_POWER_OFF_H_
