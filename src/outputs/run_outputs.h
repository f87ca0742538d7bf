// What a run does with what it learns, in one place: each accepted status
// goes to the metrics file, then to the status page; as the run ends, its
// last saves, its events and the files it never saved come before its end
// line.
#ifndef LINEWATCHER_OUTPUTS_RUN_OUTPUTS_H_
#define LINEWATCHER_OUTPUTS_RUN_OUTPUTS_H_

#include <optional>
#include <string>

#include "log/log_files.h"
#include "log/log_writer.h"
#include "outputs/metrics_file.h"
#include "outputs/status_page.h"
#include "platform/env.h"
#include "ups/run_listener.h"

namespace lw {

// What the user asked of the outputs: their files, among the run's files
// (LogFiles), and whether the run reports its events.
struct OutputSettings {
  std::u16string metrics_file_name;      // Prometheus metrics file; empty: none
  std::u16string html_file_name;         // status page; empty: none
  std::u16string html_readers;           // a SID that may read the page (Windows); empty: none
  bool report_events = false;            // event_log=true: the run's events go to the system's log
  std::optional<int> power_off_minutes;  // a valid power_off=: the computer's power-off
};

class RunOutputs : public RunListener {
 public:
  // `files` and `settings` may be filled after construction, before the
  // first status.
  RunOutputs(Env& env, const LogFiles& files, LogWriter& log, const OutputSettings& settings)
      : env_(env),
        files_(files),
        log_(log),
        settings_(settings),
        metrics_(env, files, settings.metrics_file_name, log.Saves()),
        page_(env, files, settings.html_file_name, settings.html_readers, log) {}

  // The metrics file, then the page, which only tries its lock while the
  // port is open.
  void StatusAccepted(const AcceptedStatus& status) override;

  // The power-off and the events when asked (state_follow_up.h), first,
  // since the page may wait for its lock; then the run's last saves (the
  // metrics file, then the page, which shows a pending power-off), and the
  // files no save reached, each named once.
  void RunEnded(const RunFindings& found) override;

  // A run that its failure handler ended, with what it found unknown: the
  // last saves with its last status, and the files no save reached.
  void RunBrokenOff(const std::optional<AcceptedStatus>& last);

 private:
  void LastSaves(const std::optional<AcceptedStatus>& last);
  void NameFilesNeverSaved();

  Env& env_;
  const LogFiles& files_;
  LogWriter& log_;
  const OutputSettings& settings_;
  MetricsFile metrics_;
  StatusPage page_;
};

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_RUN_OUTPUTS_H_
