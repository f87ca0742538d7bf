/*
 * Turns a task template into the bytes of a task file. RegisteredTask fills in arguments, interval
 * and folder, TaskFileText adds the XML declaration and line ends, and ToUtf16LeFile encodes the
 * result in the UTF-16 which that declaration promises.
 */
#include "install/task_file.h"

#include <string>

namespace lw {
namespace {

constexpr std::u16string_view kTemplateFolder = u"C:\\linewatcher";

// Works in one pass, so the ampersand of an inserted entity is not escaped again: a&b<c gives
// a&amp;b&lt;c.
std::u16string Escaped(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Puts `content` between the one <name> and its </name>; false when there
// is not exactly one.
bool ReplaceElementText(std::u16string& text, std::u16string_view name,
                        std::u16string_view content) {
  const std::u16string open = u"<" + std::u16string(name) + u">";
  const std::u16string close = u"</" + std::u16string(name) + u">";
  size_t start = text.find(open);
  if (start == std::u16string::npos) return false;
  start += open.size();
  const size_t end = text.find(close, start);
  // Looks on from the closing tag, so a second such element later in the text is refused before
  // anything is changed.
  if (end == std::u16string::npos || text.find(open, end) != std::u16string::npos) return false;
  text.replace(start, end - start, content);
  return true;
}

std::u16string Number(int n) {
  std::u16string out;
  for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
  return out;
}

}  // namespace

std::optional<std::u16string> RegisteredTask(std::u16string_view template_text,
                                             std::u16string_view folder,
                                             std::u16string_view arguments, int minutes) {
  std::u16string text(template_text);
  // The interval is an ISO 8601 duration: 5 minutes become PT5M.
  if (!ReplaceElementText(text, u"Arguments", Escaped(arguments)) ||
      !ReplaceElementText(text, u"Interval", u"PT" + Number(minutes) + u"M"))
    return std::nullopt;

  const std::u16string new_folder = Escaped(folder);
  size_t at = text.find(kTemplateFolder);
  if (at == std::u16string::npos) return std::nullopt;
  // Resumes behind the inserted folder; otherwise a folder such as C:\linewatcher2, which contains
  // the searched text, would be matched forever.
  for (; at != std::u16string::npos; at = text.find(kTemplateFolder, at + new_folder.size()))
    text.replace(at, kTemplateFolder.size(), new_folder);
  return text;
}

std::u16string TaskFileText(std::u16string_view text) {
  std::u16string out = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
  for (char16_t c : text) {
    // Dropping each CR and adding one before each LF gives CRLF whether the input used LF or CRLF.
    if (c == u'\r') continue;
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

std::string ToUtf16LeFile(std::u16string_view text) {
  // The byte order mark for little-endian; each unit follows low byte first, so U+0416 becomes 16
  // 04.
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xff);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace lw
