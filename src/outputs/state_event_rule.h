// When a run reports the UPS's state to the system's log: on a change, and
// otherwise seldom, so that a log holds what happened rather than every
// poll, and a host that keeps reporting is still seen.
#ifndef LINEWATCHER_OUTPUTS_STATE_EVENT_RULE_H_
#define LINEWATCHER_OUTPUTS_STATE_EVENT_RULE_H_

#include <cstdint>
#include <optional>

#include "outputs/state_record.h"
#include "ups/ups_state.h"

namespace lw {

// A lasting state is reported again after this long: "on mains" once a
// day, any other (on battery, battery low, fault, no answer) once an hour.
inline constexpr int64_t kMainsRepeatSeconds = 24 * 3600;
inline constexpr int64_t kTroubleRepeatSeconds = 3600;

// True when a run that sees `state` at `now` reports it: nothing reported
// before (`last` absent, or its record missing or damaged), another state
// than the last reported, the repeat time since that report gone by, or a
// clock that went back.
bool StateEventDue(const std::optional<StateRecord::Reported>& last, UpsState state, int64_t now);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_STATE_EVENT_RULE_H_
