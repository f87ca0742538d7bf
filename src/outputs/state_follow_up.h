// What a work run does with the UPS's state as it ends, beside the files:
// powers the computer off or calls that off (power_off=), and reports to
// the system's log what changed (event_log=true). Both remember between
// runs through the state record, under the run's lock; a run asked for
// neither reads and writes nothing of it.
#ifndef LINEWATCHER_OUTPUTS_STATE_FOLLOW_UP_H_
#define LINEWATCHER_OUTPUTS_STATE_FOLLOW_UP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log/log_files.h"
#include "log/log_writer.h"
#include "platform/env.h"
#include "ups/run_listener.h"

namespace lw {

struct FollowUpRequest {
  std::optional<int> power_off_minutes;  // a valid power_off=
  bool report_events = false;            // event_log=true
};

// Events: the beeper's as ever; the state's when it changed since the last
// reported one, or that report is older than the state's repeat time
// (state_event_rule.h); the power-off's whenever one is scheduled, brought
// forward or cancelled. Returns the deadline of the power-off this program
// has pending after the run, for the status page.
std::optional<int64_t> FollowUpState(Env& env, LogWriter& log, const LogFiles& files,
                                     const FollowUpRequest& request, const RunFindings& found);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_STATE_FOLLOW_UP_H_
