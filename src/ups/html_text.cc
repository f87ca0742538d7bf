#include "ups/html_text.h"

#include "platform/text.h"

namespace lw {

std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string HtmlText(std::u16string_view text) { return HtmlEscape(ToUtf8(text)); }

std::string HtmlReplyText(std::u16string_view reply) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char16_t c : reply) {
    if (c >= 0x20 && c < 0x7F) {
      shown.push_back(static_cast<char>(c));
    } else {
      const unsigned byte = c & 0xFF;
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 0xF]);
    }
  }
  return HtmlEscape(shown);
}

}  // namespace lw
