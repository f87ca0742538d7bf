/*
 * Changes letter case, trims, and converts between UTF-16 and byte strings without using a locale
 * or shared state; each function returns a new string. ToUtf8 and FromUtf8 must stay in step: in
 * kName mode the encoder has to undo exactly the escapes the decoder makes. Neither reports
 * failure, so damaged input shows only as replacement characters or escapes in the result.
 */
#include "platform/text.h"

namespace lw {

std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

std::u16string Trim(std::u16string_view text) {
  // On text that is all blanks begin runs up to end, the second loop does nothing and the result
  // is empty.
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= 32) ++begin;
  while (end > begin && text[end - 1] <= 32) --end;
  return std::u16string(text.substr(begin, end - begin));
}

std::u16string Widen(std::string_view latin1) {
  std::u16string out;
  out.reserve(latin1.size());
  // The unsigned loop variable keeps byte 0xE9 as U+00E9; a signed char would be sign-extended to
  // U+FFE9.
  for (unsigned char c : latin1) out.push_back(c);
  return out;
}

std::string ToUtf8(std::u16string_view text, Utf8Mode mode) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // Pairs are tested before escapes, so the low half of a pair is not taken for a raw byte. D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (mode == Utf8Mode::kName && c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c & 0xFF));  // an escaped raw byte
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view bytes, Utf8Mode mode) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char b0 = bytes[i];
    int length = 0;
    uint32_t c = 0, min = 0;
    if (b0 < 0x80) {
      length = 1, c = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, c = b0 & 0x07, min = 0x10000;
    }
    // Lead bytes 0x80..0xC1 and those above 0xF4 leave length at 0 and fail here; the size test
    // keeps the loop from reading past the end.
    bool valid = length > 0 && i + length <= bytes.size();
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char b = bytes[i + k];
      if ((b & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (valid && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
    if (!valid) {
      // Only a byte of 0x80 or more can be invalid here.
      out.push_back(mode == Utf8Mode::kName ? static_cast<char16_t>(0xDC00 + b0) : u'\uFFFD');
      // Steps one byte, not length, so in E2 82 'b' both damaged bytes are replaced and the 'b'
      // survives.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return out;
}

std::u16string DecimalText(uint64_t value) {
  std::u16string digits;
  // The body runs once even for 0, which gives "0" and not an empty string.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace lw
