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
#include "ups/run_listener.h"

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

// The events of a run that found `found`, in the order they are reported:
// - the beeper silenced, when the run sent that command and its last
//   status does not show the beeper set (BitIsSet): the port;
// - the state (ups_state.h) of the last status: the port, the seven values
//   each with its unit, and the status bits; with no UPS, the ports tried.
std::vector<SystemEvent> RunEventsFor(const RunFindings& found);

// Hands the run's events to the system's log. Nothing of it stops the run:
// when the log refuses one, the rest are not tried and the activity log
// gets kEventRefusedLine, once.
void ReportRunEvents(Env& env, LogWriter& log, const RunFindings& found);

inline constexpr char16_t kEventRefusedLine[] = u"Не удалось записать событие в системный журнал!";

// `text` with each %1, %2, ... replaced by that insert (nothing for one
// that is not there).
std::u16string FilledText(std::u16string_view text, const std::vector<std::u16string>& inserts);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_RUN_EVENTS_H_
