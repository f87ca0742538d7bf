// How port names map to devices on Linux, and which ports the system lists.
//
//   COM1  - COM32   /dev/ttyS0   - /dev/ttyS31
//   COM33 - COM64   /dev/ttyUSB0 - /dev/ttyUSB31
//   COM65 - COM96   /dev/ttyACM0 - /dev/ttyACM31
//   COM97 - COM128  /dev/ttyAMA0 - /dev/ttyAMA31
//
// A device name that begins with "/" is a path and is opened as it stands.
#ifndef LINEWATCHER_SERIAL_PORTS_POSIX_H_
#define LINEWATCHER_SERIAL_PORTS_POSIX_H_

#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace lw {

// The device behind a device name ("COM3", "COM12" or a path), if any.
std::optional<std::string> DevicePathFor(const std::u16string& device_name);

// The COM number of a kernel tty name ("ttyUSB2" gives 35), if the table
// names it.
std::optional<int> ComNumberForTty(const std::string& tty_name);

// The kernel's serial devices (entries of /sys/class/tty with a `device`
// link) that the table names, as COM names in ascending order.
bool ListSysfsPorts(std::vector<ListedPort>& ports);

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_PORTS_POSIX_H_
