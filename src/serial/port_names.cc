#include "serial/port_names.h"

#include "platform/text.h"
#include "serial/serial_port.h"

namespace lw {
namespace {

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ReadPortNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

  bool hex = false;
  if (i < text.size() && (text[i] == u'$' || text[i] == u'X' || text[i] == u'x')) {
    hex = true, ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' &&
             (text[i + 1] == u'X' || text[i + 1] == u'x')) {
    hex = true, i += 2;
  }
  if (i == text.size()) return std::nullopt;  // no digit at all

  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit =
        hex ? HexValue(text[i]) : (text[i] >= u'0' && text[i] <= u'9' ? text[i] - u'0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > (hex ? 0xFFFFFFFFull : 2147483648ull)) return std::nullopt;
  }
  if (hex) {
    // A 32-bit pattern; "-" negates it as 32-bit arithmetic does.
    const uint32_t pattern = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  if (!negative && value > 2147483647ull) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                       : static_cast<int64_t>(value));
}

std::u16string ComName(std::u16string_view port_name) {
  const std::u16string upper = AsciiUpper(port_name);
  const size_t com = upper.find(u"COM");
  return u"COM" + (com == std::u16string::npos ? upper : upper.substr(com + 3));
}

std::u16string GetPortFileName(std::u16string_view port_name) {
  const std::u16string com_name = ComName(port_name);
  const std::optional<int32_t> number = ReadPortNumber(std::u16string_view(com_name).substr(3));
  return (number && *number > 9 ? u"\\\\.\\" : u"") + com_name;
}

std::u16string SerialPorts::DeviceNameFor(const std::u16string& port_name) {
  return GetPortFileName(port_name);
}

}  // namespace lw
