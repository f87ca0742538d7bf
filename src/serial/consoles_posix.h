// Which terminal devices carry the kernel's console on Linux.
#ifndef LINEWATCHER_SERIAL_CONSOLES_POSIX_H_
#define LINEWATCHER_SERIAL_CONSOLES_POSIX_H_

#include <sys/types.h>

#include <string>

namespace lw {

// True when `device` (a character device's number) is a console the
// kernel writes to: one named in <sys_class_tty>/console/active, or the
// console device itself. Compared by number, so every name and link of a
// device (/dev/serial0, /dev/serial/by-id/...) counts.
bool IsKernelConsole(dev_t device, const std::string& sys_class_tty = "/sys/class/tty");

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_CONSOLES_POSIX_H_
