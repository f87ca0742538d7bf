// How bytes from outside are shown to people, on a terminal, on the page
// and in the run's events alike.
#ifndef LINEWATCHER_LOG_SHOWN_BYTES_H_
#define LINEWATCHER_LOG_SHOWN_BYTES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace lw {

// Bytes from outside as people are shown them. A UPS reply becomes text one
// character per byte, and its bytes outside printable ASCII are noise best
// seen in hex: a character U+0000-U+001F or U+007F-U+00FF is such a byte,
// and shows as \xHH (upper-case hex), wherever it is shown.
bool IsByteShownAsHex(char16_t c);
std::u16string HexEscape(uint8_t byte);
// `text` with every such character as its \xHH; the rest as it is.
std::u16string ShownBytes(std::u16string_view text);

}  // namespace lw

#endif  // LINEWATCHER_LOG_SHOWN_BYTES_H_
