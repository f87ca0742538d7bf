// What the UPS work of one run shares: the OS, the serial ports, the log,
// the run's accepted status (which tells the outputs of each status it
// accepts) and what the user asked of the UPS.
#ifndef LINEWATCHER_UPS_UPS_CONTEXT_H_
#define LINEWATCHER_UPS_UPS_CONTEXT_H_

#include <string>

#include "log/log_writer.h"
#include "platform/env.h"
#include "serial/serial_port.h"
#include "ups/run_status.h"
#include "ups/ups_request.h"

namespace lw {

struct UpsContext {
  Env& env;
  SerialPorts& ports;
  LogWriter& log;
  RunStatus& status;
  UpsRequest request;
};

// The open port of one dialogue: the name the caller gave, and the port.
struct PortSession {
  std::u16string port_name;
  SerialPort& port;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_UPS_CONTEXT_H_
