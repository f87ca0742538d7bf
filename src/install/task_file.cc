#include "install/task_file.h"

namespace lw {
namespace {

constexpr std::u16string_view kTemplateFolder = u"C:\\linewatcher";
constexpr std::u16string_view kArgumentsOpen = u"<Arguments>";
constexpr std::u16string_view kArgumentsClose = u"</Arguments>";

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

}  // namespace

std::optional<std::u16string> RegisteredTask(std::u16string_view template_text,
                                             std::u16string_view folder,
                                             std::u16string_view arguments) {
  std::u16string text(template_text);
  size_t open = text.find(kArgumentsOpen);
  if (open == std::u16string::npos) return std::nullopt;
  open += kArgumentsOpen.size();
  size_t close = text.find(kArgumentsClose, open);
  if (close == std::u16string::npos || text.find(kArgumentsOpen, close) != std::u16string::npos)
    return std::nullopt;
  text.replace(open, close - open, Escaped(arguments));

  const std::u16string new_folder = Escaped(folder);
  size_t at = text.find(kTemplateFolder);
  if (at == std::u16string::npos) return std::nullopt;
  for (; at != std::u16string::npos; at = text.find(kTemplateFolder, at + new_folder.size()))
    text.replace(at, kTemplateFolder.size(), new_folder);
  return text;
}

std::optional<std::u16string> FromUtf16LeFile(std::string_view bytes) {
  if (bytes.size() % 2 != 0 || bytes.substr(0, 2) != "\xff\xfe") return std::nullopt;
  std::u16string text;
  for (size_t i = 2; i < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

std::string ToUtf16LeFile(std::u16string_view text) {
  std::string bytes = "\xff\xfe";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xff);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace lw
