// The metrics file for Prometheus textfile collectors: one run's UPS
// status, rewritten crash-safe after every accepted status reply and once
// more as a work run ends, so that a collector reading it at any moment
// sees one whole run.
#ifndef LINEWATCHER_UPS_METRICS_FILE_H_
#define LINEWATCHER_UPS_METRICS_FILE_H_

#include "log/log_files.h"
#include "platform/env.h"
#include "ups/accepted_status.h"
#include "ups/metrics_text.h"

namespace lw {

class MetricsFile {
 public:
  MetricsFile(Env& env, const LogFiles& files, const RunStatus& status)
      : env_(env), files_(files), status_(status) {}

  // Rewrites the file at program directory + temp_dir + metrics_file_name
  // with the run's status so far. Nothing without a file name; a failed
  // save is not reported (the next one may succeed).
  void Write();

 private:
  Env& env_;
  const LogFiles& files_;
  const RunStatus& status_;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_METRICS_FILE_H_
