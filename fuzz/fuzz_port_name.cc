// Port names as a user or the system's port list gives them, turned into
// device names, and the number reading behind that.
// Input: UTF-16 code units, two bytes each, low byte first.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/text.h"
#include "serial/port_names.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_port_name: %s\n", what);
  std::abort();
}

std::u16string Ascii(const char* text) { return lw::Widen(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string name;
  for (size_t i = 0; i + 1 < size; i += 2)
    name.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

  const std::u16string device = lw::GetPortFileName(name);
  Require(device.starts_with(u"COM") || device.starts_with(u"\\\\.\\COM"),
          "a device name without COM");
  Require(lw::GetPortFileName(device) == device, "a device name changes when named again");

  const std::optional<int32_t> number = lw::ReadPortNumber(name);
  if (number) {
    const char16_t last = name.empty() ? u' ' : name.back();
    Require((last >= u'0' && last <= u'9') || (last >= u'A' && last <= u'F') ||
                (last >= u'a' && last <= u'f'),
            "a number that does not end with a digit");
  }

  // Any 32-bit number, taken from the first four bytes, comes back from its
  // decimal text, blanks and a plus sign before it allowed, and from its
  // hexadecimal text.
  int32_t value = 0;
  if (size > 0) std::memcpy(&value, data, size < sizeof value ? size : sizeof value);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId32, value);
  Require(lw::ReadPortNumber(Ascii(text)) == value, "decimal text does not read back");
  std::snprintf(text, sizeof text, "  +%" PRId32, value);
  if (value >= 0)
    Require(lw::ReadPortNumber(Ascii(text)) == value, "signed text does not read back");
  std::snprintf(text, sizeof text, "$%" PRIX32, static_cast<uint32_t>(value));
  Require(lw::ReadPortNumber(Ascii(text)) == value, "hexadecimal text does not read back");
  std::snprintf(text, sizeof text, "0x%08" PRIx32, static_cast<uint32_t>(value));
  Require(lw::ReadPortNumber(Ascii(text)) == value, "0x text does not read back");
  return 0;
}
