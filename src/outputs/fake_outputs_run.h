// Everything a test of the outputs needs, on fakes (FakeEnv or one of its
// variants): the UPS work's fixture with the real metrics file and status
// page told of each accepted status.
#ifndef LINEWATCHER_OUTPUTS_FAKE_OUTPUTS_RUN_H_
#define LINEWATCHER_OUTPUTS_FAKE_OUTPUTS_RUN_H_

#include "log/fake_log_run.h"
#include "outputs/metrics_file.h"
#include "outputs/run_outputs.h"
#include "outputs/status_page.h"
#include "serial/fake_serial_port.h"
#include "ups/fake_ups_run.h"
#include "ups/ups_context.h"

namespace lw {

template <typename EnvType = FakeEnv>
struct FakeOutputsRun : FakeLogRun<EnvType> {
  FakeSerialPorts ports{this->env};
  RunStatus status{this->env};
  MetricsFile metrics{this->env, this->files, this->log.Saves(), status};
  StatusPage page{this->env, this->files, this->log, status};
  RunOutputs outputs{metrics, page};
  UpsContext context{this->env, ports, this->log, status, outputs, {}};
};

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_FAKE_OUTPUTS_RUN_H_
