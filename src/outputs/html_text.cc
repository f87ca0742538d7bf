/*
 * Escapes text in a chain: reply characters are first made printable, then turned into UTF-8, then
 * escaped byte by byte.
 */
#include "outputs/html_text.h"

#include "log/shown_bytes.h"
#include "platform/text.h"

namespace lw {

std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // A single pass, so the "&" of a reference just written is not escaped again.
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

std::string HtmlReplyText(std::u16string_view reply) { return HtmlText(ShownBytes(reply)); }

}  // namespace lw
