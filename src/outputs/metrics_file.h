// The metrics file for Prometheus textfile collectors: one run's UPS
// status, rewritten crash-safe after every accepted status reply and once
// more as a work run ends, so that a collector reading it at any moment
// sees one whole run.
#ifndef LINEWATCHER_OUTPUTS_METRICS_FILE_H_
#define LINEWATCHER_OUTPUTS_METRICS_FILE_H_

#include <optional>
#include <string>

#include "log/file_saves.h"
#include "log/log_files.h"
#include "outputs/metrics_text.h"
#include "platform/env.h"
#include "ups/run_status.h"

namespace lw {

class MetricsFile {
 public:
  // Saves go through `saves`, the run's record of them. `file_name` may be
  // filled after construction.
  MetricsFile(Env& env, const LogFiles& files, const std::u16string& file_name, FileSaves& saves)
      : env_(env), files_(files), file_name_(file_name), saves_(saves) {}

  // Rewrites the file `file_name` among the run's files
  // with the run's status so far, the run's one record of it (none: no UPS
  // yet). Nothing without a file name; a failed save is not reported (the
  // next one may succeed).
  void Write(const std::optional<AcceptedStatus>& status);

 private:
  Env& env_;
  const LogFiles& files_;
  const std::u16string& file_name_;
  FileSaves& saves_;
};

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_METRICS_FILE_H_
