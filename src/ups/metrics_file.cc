#include "ups/metrics_file.h"

namespace lw {

void MetricsFile::StatusAccepted(const std::u16string& port_name, const std::u16string& reply) {
  try {
    status_ = AcceptedStatus{port_name, reply, env_.UnixSeconds()};
  } catch (...) {
    return;  // the run's last good status stays
  }
  Write();
}

void MetricsFile::Write() {
  if (files_.metrics_file_name.empty()) return;
  try {
    saves_.Replace(env_.ProgramDirectory() + files_.temp_dir + files_.metrics_file_name,
                   MetricsText(status_, env_.UnixSeconds()));
  } catch (...) {
    // The metrics never stop the UPS work.
  }
}

}  // namespace lw
