// The metrics file for Prometheus textfile collectors: one run's UPS
// status, rewritten crash-safe after every accepted status reply and once
// more as a work run ends, so that a collector reading it at any moment
// sees one whole run.
#ifndef LINEWATCHER_UPS_METRICS_FILE_H_
#define LINEWATCHER_UPS_METRICS_FILE_H_

#include <optional>
#include <string>

#include "log/log_files.h"
#include "platform/env.h"
#include "ups/metrics_text.h"

namespace lw {

class MetricsFile {
 public:
  MetricsFile(Env& env, const LogFiles& files) : env_(env), files_(files) {}

  // Keeps a reply that passed its tests (47 characters or more) as the
  // run's status, stamped now, and rewrites the file.
  void StatusAccepted(const std::u16string& port_name, const std::u16string& reply);

  // Rewrites the file at program directory + temp_dir + metrics_file_name
  // with the run's status so far. Nothing without a file name; a failed
  // save is not reported (the next one may succeed).
  void Write();

  // The run's last accepted status; none when no UPS answered.
  const std::optional<AcceptedStatus>& Status() const { return status_; }

 private:
  Env& env_;
  const LogFiles& files_;
  std::optional<AcceptedStatus> status_;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_METRICS_FILE_H_
