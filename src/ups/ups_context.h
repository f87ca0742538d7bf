// What the UPS work of one run shares: the OS, the serial ports, the log,
// the run settings, the metrics file and the beeper state of the last
// status query.
#ifndef LINEWATCHER_UPS_UPS_CONTEXT_H_
#define LINEWATCHER_UPS_UPS_CONTEXT_H_

#include "app/run_settings.h"
#include "log/log_writer.h"
#include "platform/env.h"
#include "serial/serial_port.h"
#include "ups/metrics_file.h"

namespace lw {

struct UpsContext {
  Env& env;
  SerialPorts& ports;
  LogWriter& log;
  RunSettings& settings;
  MetricsFile& metrics;
  // Set by each status query: true only after a valid reply whose beeper
  // bit is "1".
  bool BeeperOn = false;
};

// The open port of one dialogue: the name the caller gave, and the port.
struct PortSession {
  std::u16string port_name;
  SerialPort& port;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_UPS_CONTEXT_H_
