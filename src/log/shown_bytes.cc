/*
 * Replaces byte-range characters with four-character escapes in one pass; a backslash already in
 * the text stays as it is.
 */
#include "log/shown_bytes.h"

namespace lw {

bool IsByteShownAsHex(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0xFF); }

std::u16string HexEscape(uint8_t byte) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  return {u'\\', u'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

std::u16string ShownBytes(std::u16string_view text) {
  std::u16string shown;
  shown.reserve(text.size());
  for (char16_t c : text) {
    // Nothing above 0xFF passes this test, so the cast to a byte loses nothing.
    if (IsByteShownAsHex(c))
      shown += HexEscape(static_cast<uint8_t>(c));
    else
      shown.push_back(c);
  }
  return shown;
}

}  // namespace lw
