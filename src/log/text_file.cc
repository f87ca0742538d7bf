#include "log/text_file.h"

#include "platform/text.h"

namespace lw {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

std::string EncodeUtf16(const std::u16string& text, bool big_endian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
  }
  return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned char a = bytes[i], b = bytes[i + 1];
    out.push_back(static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a)));
  }
  if (bytes.size() % 2 != 0) out.push_back(0xFFFD);
  return out;
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

// Ansi text that begins like a mark (1251 "яю", "юя", "п»ї") would read
// back in another encoding; such a file goes out in UTF-8 instead.
bool BeginsLikeMark(std::string_view bytes) {
  return StartsWith(bytes, kUtf8Mark) || StartsWith(bytes, kUtf16LeMark) ||
         StartsWith(bytes, kUtf16BeMark);
}

}  // namespace

std::string EncodeLines(Env& env, const Lines& lines, FileEncoding encoding) {
  std::u16string text;
  for (const std::u16string& line : lines) {
    text += line;
    text += u"\r\n";
  }
  switch (encoding) {
    case FileEncoding::kUtf8:
      return std::string(kUtf8Mark) + ToUtf8(text);
    case FileEncoding::kUtf16Le:
      return std::string(kUtf16LeMark) + EncodeUtf16(text, false);
    case FileEncoding::kUtf16Be:
      return std::string(kUtf16BeMark) + EncodeUtf16(text, true);
    case FileEncoding::kAnsi:
      break;
  }
  if (env.AnsiIsUtf8()) return std::string(kUtf8Mark) + env.EncodeAnsi(text);
  std::string bytes = env.EncodeAnsi(text);
  if (BeginsLikeMark(bytes)) return std::string(kUtf8Mark) + ToUtf8(text);
  return bytes;
}

FileForm FormOf(Env& env, const Lines& lines, FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8:
      return {kUtf8Mark, FileEncoding::kUtf8};
    case FileEncoding::kUtf16Le:
      return {kUtf16LeMark, FileEncoding::kUtf16Le};
    case FileEncoding::kUtf16Be:
      return {kUtf16BeMark, FileEncoding::kUtf16Be};
    case FileEncoding::kAnsi:
      break;
  }
  if (env.AnsiIsUtf8()) return {kUtf8Mark, FileEncoding::kAnsi};
  // A mark is at most three bytes; the first lines that give as many tell.
  std::string head;
  for (size_t i = 0; i < lines.size() && head.size() < kUtf8Mark.size(); ++i)
    head += EncodeLine(env, lines[i], FileEncoding::kAnsi);
  if (BeginsLikeMark(head)) return {kUtf8Mark, FileEncoding::kUtf8};
  return {{}, FileEncoding::kAnsi};
}

std::string EncodeLine(Env& env, const std::u16string& line, FileEncoding text) {
  const std::u16string ended = line + u"\r\n";
  switch (text) {
    case FileEncoding::kUtf8:
      return ToUtf8(ended);
    case FileEncoding::kUtf16Le:
      return EncodeUtf16(ended, false);
    case FileEncoding::kUtf16Be:
      return EncodeUtf16(ended, true);
    case FileEncoding::kAnsi:
      break;
  }
  return env.EncodeAnsi(ended);
}

DecodedText DecodeText(Env& env, const std::string& bytes) {
  DecodedText decoded;
  const std::string_view view(bytes);
  if (StartsWith(view, kUtf8Mark)) {
    decoded.encoding = FileEncoding::kUtf8;
    decoded.lines = SplitLines(FromUtf8(view.substr(kUtf8Mark.size())));
  } else if (StartsWith(view, kUtf16LeMark)) {
    decoded.encoding = FileEncoding::kUtf16Le;
    decoded.lines = SplitLines(DecodeUtf16(view.substr(2), false));
  } else if (StartsWith(view, kUtf16BeMark)) {
    decoded.encoding = FileEncoding::kUtf16Be;
    decoded.lines = SplitLines(DecodeUtf16(view.substr(2), true));
  } else {
    decoded.encoding = FileEncoding::kAnsi;
    decoded.lines = SplitLines(env.DecodeAnsi(bytes));
  }
  return decoded;
}

std::optional<DecodedText> DecodeLastLines(Env& env, const Env::FileEnds& ends, size_t max_lines) {
  if (ends.tail.size() == ends.size) return DecodeText(env, ends.tail);
  DecodedText decoded = DecodeText(env, ends.head);  // only its encoding counts
  std::string_view tail(ends.tail);
  std::u16string text;
  switch (decoded.encoding) {
    case FileEncoding::kUtf16Le:
    case FileEncoding::kUtf16Be:
      // Keep to the file's code units: the mark is two bytes.
      if ((ends.size - tail.size()) % 2 != 0) tail.remove_prefix(1);
      text = DecodeUtf16(tail, decoded.encoding == FileEncoding::kUtf16Be);
      break;
    case FileEncoding::kUtf8:
      text = FromUtf8(tail);
      break;
    case FileEncoding::kAnsi:
      text = env.DecodeAnsi(std::string(tail));
      break;
  }
  // CR and LF bytes never occur inside a character of these encodings, so
  // every line but the first (which may have begun before the tail) is whole.
  Lines lines = SplitLines(text);
  if (lines.size() <= max_lines) return std::nullopt;
  decoded.lines.assign(std::make_move_iterator(lines.end() - static_cast<std::ptrdiff_t>(max_lines)),
                       std::make_move_iterator(lines.end()));
  return decoded;
}

Lines SplitLines(std::u16string_view text) {
  Lines lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace lw
