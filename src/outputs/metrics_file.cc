#include "outputs/metrics_file.h"

namespace lw {

void MetricsFile::Write(const std::optional<AcceptedStatus>& status) {
  if (file_name_.empty()) return;
  try {
    saves_.Replace(RunFilePath(env_, files_, file_name_), MetricsText(status, env_.UnixSeconds()));
  } catch (...) {
    // The metrics never stop the UPS work.
  }
}

}  // namespace lw
