// Small, OS-free helpers for the program's UTF-16 text.
#ifndef LINEWATCHER_PLATFORM_TEXT_H_
#define LINEWATCHER_PLATFORM_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace lw {

// Only the ASCII letters change case; every other character stays.
std::u16string AsciiUpper(std::u16string_view text);
std::u16string AsciiLower(std::u16string_view text);

// Removes every character of code 32 or less from both ends.
std::u16string Trim(std::u16string_view text);

// Plain ASCII/Latin-1 literal to UTF-16, for building messages.
std::u16string Widen(std::string_view latin1);

// UTF-8 <-> UTF-16. Decoding never fails: a byte that does not start a
// valid sequence becomes U+FFFD and decoding goes on with the next byte.
// kName keeps names byte-exact instead: such a byte b becomes the lone
// surrogate U+DC00 + b, and encoding turns U+DC80..U+DCFF back into b.
enum class Utf8Mode { kText, kName };
std::string ToUtf8(std::u16string_view text, Utf8Mode mode = Utf8Mode::kText);
std::u16string FromUtf8(std::string_view bytes, Utf8Mode mode = Utf8Mode::kText);

// Unsigned decimal, no sign, no leading zeros, no separators.
std::u16string DecimalText(uint64_t value);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_TEXT_H_
