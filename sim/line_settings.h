// How the other side has set up the line, as a transcript shows it.
#ifndef LINEWATCHER_SIM_LINE_SETTINGS_H_
#define LINEWATCHER_SIM_LINE_SETTINGS_H_

#include <string>

namespace upssim {

// The speed, data bits, parity and stop bits of the terminal `fd`, such as
// "2400 8N1"; "?" when they cannot be read. A pty master reads the slave's
// settings, and a QEMU tty chardev puts its guest UART's settings there.
// Linux ptys keep only the speed and the stop bits: they always report 8
// data bits and no parity, whatever was asked.
std::string DescribeLine(int fd);

// Turns on output flow control (IXON) of the terminal `fd` (through a pty
// master, of its slave): an XOFF that reaches it then stops its output.
// False when the settings cannot be changed.
bool ObeyXoff(int fd);

}  // namespace upssim

#endif  // LINEWATCHER_SIM_LINE_SETTINGS_H_
