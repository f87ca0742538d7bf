// What the UPS work of one run shares: the OS, the serial ports, the log,
// the run's accepted status and whoever shows it (the outputs, told of each
// accepted status), what the user asked of the UPS and the beeper state of
// the last status query.
#ifndef LINEWATCHER_UPS_UPS_CONTEXT_H_
#define LINEWATCHER_UPS_UPS_CONTEXT_H_

#include <string>
#include <vector>

#include "log/log_writer.h"
#include "platform/env.h"
#include "serial/serial_port.h"
#include "ups/accepted_status.h"
#include "ups/status_listener.h"
#include "ups/ups_request.h"

namespace lw {

struct UpsContext {
  Env& env;
  SerialPorts& ports;
  LogWriter& log;
  RunStatus& status;
  StatusListener& outputs;
  UpsRequest request;
  // Set by each status query: true only after a valid reply whose beeper
  // bit is "1".
  bool BeeperOn = false;
  // For the run's events: every port the run tried, in order, and whether
  // it sent the command that silences the beeper.
  std::vector<std::u16string> ports_tried = {};
  bool beeper_silenced = false;
};

// The open port of one dialogue: the name the caller gave, and the port.
struct PortSession {
  std::u16string port_name;
  SerialPort& port;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_UPS_CONTEXT_H_
