/*
 * Settles what a run owes the UPS's state at its end: it loads the state record, collects events,
 * carries out the power-off, reports, and writes the record back. The power-off comes before the
 * report, because its outcome may add an event. The record comes last, because it keeps what both
 * achieved.
 */
#include "outputs/state_follow_up.h"

#include <memory>

#include "outputs/power_off.h"
#include "outputs/power_off_decision.h"
#include "outputs/run_events.h"
#include "outputs/state_event_rule.h"
#include "outputs/state_record.h"
#include "ups/ups_state.h"

namespace lw {

std::optional<int64_t> FollowUpState(Env& env, LogWriter& log, const LogFiles& files,
                                     const FollowUpRequest& request, const RunFindings& found) {
  // This tests that minutes were given, not their value: 0 is a request too, and battery low then
  // still powers the computer off.
  const bool power_off = request.power_off_minutes && env.PowerOffAvailable();
  if (!power_off && !request.report_events) return std::nullopt;
  // Declared outside the try, so a deadline already obtained is still returned when a later step
  // throws.
  std::optional<int64_t> pending;
  try {
    const std::u16string path = StateRecordPath(env, files);
    // A run without the run's lock (another held it too long) still keeps
    // others off the record while it decides.
    std::unique_ptr<FileLock> lock;
    if (!log.HoldsRunLock()) lock = WaitForFileLock(env, path, 0, kLockRetryMs).lock;
    const std::optional<StateRecord> loaded = LoadStateRecord(env, path);
    // This run decides without such a record and does not overwrite it:
    // the next run reads it again.
    const bool left_as_is = !loaded && StateRecordUnreadable(env, path);
    if (left_as_is)
      log.WriteLog(u"Файл \"" + path + u"\" не удалось прочитать, он оставлен как есть.", false);
    StateRecord record = loaded.value_or(StateRecord{});
    const int64_t now = env.UnixSeconds();
    const std::u16string_view reply =
        found.last_status ? found.last_status->reply : std::u16string_view();
    const std::u16string port = found.last_status ? found.last_status->port_name : std::u16string();

    std::vector<SystemEvent> events;
    const UpsState state = StateOfReply(reply);
    const bool state_due = request.report_events &&
                           StateEventDue(loaded ? loaded->reported : std::nullopt, state, now);
    if (request.report_events) {
      if (auto beeper = BeeperEvent(found.last_status, found.beeper_silenced))
        events.push_back(*beeper);
      if (state_due) events.push_back(StateEvent(found.last_status, found.ports_tried));
    }
    if (power_off) {
      const std::optional<int64_t> ours = PendingDeadline(record.power_off_at, now);
      const PowerSignal signal = PowerSignalOf(reply);
      const PowerOffStep step = DecidePowerOff(signal, *request.power_off_minutes, ours, now);
      const PowerOffDone done = CarryOutPowerOff(env, log, step, signal, ours, port);
      record.power_off_at = done.ours;
      pending = done.ours;
      if (done.event && request.report_events) events.push_back(*done.event);
    }
    // Only a due state whose events were taken is remembered; otherwise the old report stays and
    // the next run tries again. A state that was not due must not move the time, or frequent runs
    // would keep putting off the repeat.
    if (ReportEvents(env, log, events) && state_due) record.reported = {state, now};

    const std::string text = StateRecordText(record);
    // An unchanged record is not rewritten, but an absent or damaged one is replaced even when
    // there is nothing to remember.
    if (!left_as_is && (!loaded || StateRecordText(*loaded) != text))
      log.Saves().Replace(path, text);
  } catch (...) {
    // Neither the power-off nor the events ever stop the run's end.
  }
  return pending;
}

}  // namespace lw
