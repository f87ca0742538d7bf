// Port names (what users and the system call a port, such as COM3) and
// device names (what the port is opened by, such as \\.\COM12).
#ifndef LINEWATCHER_SERIAL_PORT_NAMES_H_
#define LINEWATCHER_SERIAL_PORT_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw {

// "COM" + the text after the first "COM" (ASCII letters upper-cased; the
// whole name when it holds no "COM").
std::u16string ComName(std::u16string_view port_name);

// ComName, with "\\.\" before it when the text after "COM" reads as a
// number above 9: the name Windows opens the port by.
std::u16string GetPortFileName(std::u16string_view port_name);

// The whole text as a signed 32-bit number: leading blanks, at most one
// sign, then decimal digits or a hexadecimal mark ("$", "X" or "0X") with
// up to eight significant hexadecimal digits, and nothing after.
std::optional<int32_t> ReadPortNumber(std::u16string_view text);

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_PORT_NAMES_H_
