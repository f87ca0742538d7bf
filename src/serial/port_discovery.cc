#include "serial/port_discovery.h"

#include <stdexcept>

#include "platform/text.h"
#include "serial/port_names.h"

namespace lw {
namespace {

constexpr int kHighestProbedPort = 256;

// The two lines of a failure caught at an operation's top; the code is
// read only after the first line is logged.
void LogFailure(PortDiscovery& discovery, const std::u16string& first_line) {
  discovery.log.WriteLog(first_line, false);
  discovery.log.WriteLog(SystemErrorText(discovery.env, discovery.env.LastErrorCode()), false);
}

}  // namespace

std::unique_ptr<SerialPort> OpenPort(SerialPorts& ports, LogWriter& log,
                                     const std::u16string& port_name) {
  std::unique_ptr<SerialPort> port = ports.Open(ports.DeviceNameFor(port_name));
  for (const std::u16string& notice : ports.TakeNotices()) log.WriteLog(notice, false);
  return port;
}

bool Check_port_exsist(PortDiscovery& discovery, const std::u16string& port_name) {
  try {
    if (port_name.empty() || AsciiUpper(port_name).find(u"COM") == std::u16string::npos)
      return false;
    return OpenPort(discovery.ports, discovery.log, port_name) != nullptr;
  } catch (...) {
    // The first letter is the Cyrillic С, kept on purpose: logs and users
    // match this line as it has always been written.
    LogFailure(discovery, u"Исключение в \u0421heck_port_exsist!");
    return false;
  }
}

void GetSerialPortNamesByProbing(PortDiscovery& discovery, PortList* list) {
  if (!list) return;
  for (int n = 1; n <= kHighestProbedPort; ++n) {
    const std::u16string name = u"COM" + DecimalText(static_cast<uint64_t>(n));
    if (Check_port_exsist(discovery, name)) list->push_back(name);
  }
}

void GetSerialPortNamesFromRegistry(PortDiscovery& discovery, PortList* list) {
  if (!list) return;
  try {
    std::vector<ListedPort> listed;
    if (!discovery.ports.ListPorts(listed)) return;
    for (const ListedPort& port : listed) {
      if (port.kind != ListedPort::Kind::kText) throw std::runtime_error("not a text value");
      if (Check_port_exsist(discovery, port.name)) list->push_back(port.name);
    }
  } catch (...) {
    LogFailure(discovery, u"Исключение в GetSerialPortNamesFromRegistry!");
  }
}

}  // namespace lw
