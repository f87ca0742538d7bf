/*
 * Encodes bytes in groups of three, each packed into 24 bits and read out as four digits.
 */
#include "outputs/base64.h"

#include <cstdint>

namespace lw {

std::string Base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
    // A group of n bytes gives n + 1 digits: "f" gives "Zg", then two "=".
    for (size_t k = 0; k < 4; ++k)
      out.push_back(k <= n ? kDigits[(group >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

}  // namespace lw
