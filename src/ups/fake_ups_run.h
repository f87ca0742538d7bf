// Everything a test of the UPS work needs, on fakes: the OS, the serial
// ports, the files and the log.
#ifndef LINEWATCHER_UPS_FAKE_UPS_RUN_H_
#define LINEWATCHER_UPS_FAKE_UPS_RUN_H_

#include <string>
#include <vector>

#include "log/log_test_util.h"
#include "serial/fake_serial_port.h"
#include "ups/ups_context.h"

namespace lw {

struct FakeUpsRun {
  FakeEnv env;
  FakeSerialPorts ports{env};
  LogFiles files;
  Console console{env};
  LogWriter log{env, files, console};
  MetricsFile metrics{env, files};
  UpsContext context{env, ports, log, metrics, {}};

  std::vector<std::u16string> Messages() const { return MessagesOf(log); }
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_FAKE_UPS_RUN_H_
