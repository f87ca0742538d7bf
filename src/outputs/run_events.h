// What a work run reports to the system's own log as it ends (when asked
// to, with event_log=true): that it silenced the beeper, and the state
// the UPS was left in. Each event has a fixed ID, a level and insert
// strings, which the program's message table on Windows turns into text;
// src/outputs/run_events.txt holds them all.
#ifndef LINEWATCHER_OUTPUTS_RUN_EVENTS_H_
#define LINEWATCHER_OUTPUTS_RUN_EVENTS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_writer.h"
#include "platform/env.h"
#include "platform/system_event.h"
#include "ups/run_status.h"
#include "ups/ups_state.h"

namespace lw {

struct RunEventDefinition {
  const char16_t* name;  // as run_events.txt names it, e.g. u"on_battery"
  uint16_t id;
  SystemEvent::Level level;
  const char16_t* text;  // %1, %2, ... stand for the inserts
};

// Every event, in the order of run_events.txt (the build makes them into
// run_event_table.cc).
std::span<const RunEventDefinition> RunEventDefinitions();

// The event that the run silenced the beeper, when it sent the UPS that
// command (`beeper_silenced`) and its last status `status` does not show
// the beeper set (BitIsSet): the port.
std::optional<SystemEvent> BeeperEvent(const std::optional<AcceptedStatus>& status,
                                       bool beeper_silenced);
// The event of the state (ups_state.h) the UPS was left in: the port, the
// seven values each with its unit, and the status bits; with no UPS (no
// accepted status), the ports tried, in the order tried.
SystemEvent StateEvent(const std::optional<AcceptedStatus>& status,
                       const std::vector<std::u16string>& ports_tried);
// The power-off of this program due at `time` (HH:MM:SS): scheduled or
// brought forward, for `reason`; or cancelled, the mains being back.
SystemEvent PowerOffScheduledEvent(const std::u16string& time, const std::u16string& reason,
                                   const std::u16string& port);
SystemEvent PowerOffCancelledEvent(const std::u16string& time, const std::u16string& port);

// Hands events to the system's log, in order; true when it took them all.
// Nothing of it stops the run: when the log refuses one, the rest are not
// tried and the activity log gets kEventRefusedLine, once.
bool ReportEvents(Env& env, LogWriter& log, const std::vector<SystemEvent>& events);

inline constexpr char16_t kEventRefusedLine[] = u"Не удалось записать событие в системный журнал!";

// The name run_events.txt gives the event of `state`; the state record
// keeps a state under the same name.
std::u16string_view StateEventName(UpsState state);

// `text` with each %1, %2, ... replaced by that insert (nothing for one
// that is not there).
std::u16string FilledText(std::u16string_view text, const std::vector<std::u16string>& inserts);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_RUN_EVENTS_H_
