// Everything a test of the outputs needs, on fakes (FakeEnv or one of its
// variants): the UPS work's fixture with the run's real outputs told of
// each accepted status.
#ifndef LINEWATCHER_OUTPUTS_FAKE_OUTPUTS_RUN_H_
#define LINEWATCHER_OUTPUTS_FAKE_OUTPUTS_RUN_H_

#include "log/fake_log_run.h"
#include "outputs/run_outputs.h"
#include "serial/fake_serial_port.h"
#include "ups/fake_ups_run.h"
#include "ups/ups_context.h"

namespace lw {

template <typename EnvType = FakeEnv>
struct FakeOutputsRun : FakeLogRun<EnvType> {
  FakeSerialPorts ports{this->env};
  OutputSettings settings;
  RunOutputs outputs{this->env, this->files, this->log, settings};
  RunStatus status{this->env, outputs};
  UpsContext context{this->env, ports, this->log, status, {}};

  // The run's end, as the program makes it once the search is over.
  void EndRun() { outputs.RunEnded({status.last(), {}, false}); }
};

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_FAKE_OUTPUTS_RUN_H_
