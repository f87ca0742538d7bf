// Whether a port can be opened just now, and the lists of candidate ports:
// the ones the system lists, and every COM1 to COM256 that opens.
#ifndef LINEWATCHER_SERIAL_PORT_DISCOVERY_H_
#define LINEWATCHER_SERIAL_PORT_DISCOVERY_H_

#include <memory>
#include <string>
#include <vector>

#include "log/log_writer.h"
#include "platform/env.h"
#include "serial/serial_port.h"

namespace lw {

using PortList = std::vector<std::u16string>;

struct PortDiscovery {
  Env& env;
  SerialPorts& ports;
  LogWriter& log;
};

// Opens the port by its device name (DeviceNameFor), and logs what the
// serial layer met on the way that a user should know.
std::unique_ptr<SerialPort> OpenPort(SerialPorts& ports, LogWriter& log,
                                     const std::u16string& port_name);

// True when the name holds "COM" and its device opens for reading and
// writing, unshared, just now; the port is closed again at once.
// The name's spelling is kept on purpose: its failure line names it, and
// logs and users match that line.
bool Check_port_exsist(PortDiscovery& discovery, const std::u16string& port_name);

// Appends each of COM1..COM256 that opens, in ascending order. A null
// list: nothing happens.
void GetSerialPortNamesByProbing(PortDiscovery& discovery, PortList* list);

// Appends the ports the system lists that open, as the system names them,
// in its order. A null list: nothing happens.
void GetSerialPortNamesFromRegistry(PortDiscovery& discovery, PortList* list);

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_PORT_DISCOVERY_H_
