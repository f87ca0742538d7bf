// The outputs of one run as the UPS work sees them: each accepted status
// goes to the metrics file, then to the status page.
#ifndef LINEWATCHER_OUTPUTS_RUN_OUTPUTS_H_
#define LINEWATCHER_OUTPUTS_RUN_OUTPUTS_H_

#include "outputs/metrics_file.h"
#include "outputs/status_page.h"
#include "ups/status_listener.h"

namespace lw {

class RunOutputs : public StatusListener {
 public:
  RunOutputs(MetricsFile& metrics, StatusPage& page) : metrics_(metrics), page_(page) {}

  void StatusAccepted() override;

 private:
  MetricsFile& metrics_;
  StatusPage& page_;
};

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_RUN_OUTPUTS_H_
