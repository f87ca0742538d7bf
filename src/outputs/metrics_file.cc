#include "outputs/metrics_file.h"

namespace lw {

void MetricsFile::Write(const std::optional<AcceptedStatus>& status) {
  if (files_.metrics_file_name.empty()) return;
  try {
    saves_.Replace(env_.ProgramDirectory() + files_.temp_dir + files_.metrics_file_name,
                   MetricsText(status, env_.UnixSeconds()));
  } catch (...) {
    // The metrics never stop the UPS work.
  }
}

}  // namespace lw
