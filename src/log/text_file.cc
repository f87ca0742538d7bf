#include "log/text_file.h"

#include <algorithm>
#include <utility>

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

// Text in UTF-8 or UTF-16, without its mark.
std::u16string DecodeUnicode(std::string_view bytes, FileEncoding encoding) {
  if (encoding == FileEncoding::kUtf8) return FromUtf8(bytes);
  return DecodeUtf16(bytes, encoding == FileEncoding::kUtf16Be);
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

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Encodes text a piece at a time onto `out`, so that a long log is never
// held in full a second time while it is saved. No piece ends inside a
// surrogate pair, and CR and LF never sit inside a character, so the
// pieces join into what the whole text would give.
class PieceEncoder {
 public:
  static constexpr size_t kPiece = 1 << 16;

  PieceEncoder(Env& env, FileEncoding encoding, std::string& out)
      : env_(env), encoding_(encoding), out_(out) {}

  void Add(std::u16string_view text) {
    for (;;) {
      if (piece_.size() >= kPiece) Flush();
      size_t room = kPiece - piece_.size();
      if (text.size() <= room) {
        piece_ += text;
        return;
      }
      if (IsHighSurrogate(text[room - 1])) --room;
      piece_ += text.substr(0, room);
      text.remove_prefix(room);
      Flush();
    }
  }

  void Flush() {
    switch (encoding_) {
      case FileEncoding::kUtf8: out_ += ToUtf8(piece_); break;
      case FileEncoding::kUtf16Le:
      case FileEncoding::kUtf16Be:
        out_ += EncodeUtf16(piece_, encoding_ == FileEncoding::kUtf16Be);
        break;
      case FileEncoding::kAnsi: out_ += env_.EncodeAnsi(piece_); break;
    }
    piece_.clear();
  }

 private:
  Env& env_;
  FileEncoding encoding_;
  std::string& out_;
  std::u16string piece_;
};

}  // namespace

std::string EncodeLines(Env& env, const Lines& lines, FileEncoding encoding) {
  const FileForm form = FormOf(env, lines, encoding);
  // Room for all of it at once: a long log is not copied as it grows.
  size_t bound = form.mark.size();
  for (const std::u16string& line : lines) bound += EncodedSizeBound(line, form.text);
  std::string bytes;
  bytes.reserve(bound);
  bytes.assign(form.mark);
  PieceEncoder encoder(env, form.text, bytes);
  for (const std::u16string& line : lines) {
    encoder.Add(line);
    encoder.Add(u"\r\n");
  }
  encoder.Flush();
  return bytes;
}

FileForm FormOf(Env& env, const Lines& lines, FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8: return {kUtf8Mark, FileEncoding::kUtf8};
    case FileEncoding::kUtf16Le: return {kUtf16LeMark, FileEncoding::kUtf16Le};
    case FileEncoding::kUtf16Be: return {kUtf16BeMark, FileEncoding::kUtf16Be};
    case FileEncoding::kAnsi: break;
  }
  if (env.AnsiIsUtf8()) return {kUtf8Mark, FileEncoding::kAnsi};
  // A mark is at most three bytes, and no character gives fewer than one,
  // so the first few characters of the first lines tell; a long first line
  // is not encoded whole for it.
  std::string head;
  for (size_t i = 0; i < lines.size() && head.size() < kUtf8Mark.size(); ++i) {
    const std::u16string_view line = lines[i];
    size_t prefix = std::min<size_t>(line.size(), kUtf8Mark.size() + 1);
    if (prefix < line.size() && IsHighSurrogate(line[prefix - 1])) ++prefix;
    if (prefix < line.size())
      head += env.EncodeAnsi(std::u16string(line.substr(0, prefix)));
    else
      AppendEncodedLine(env, line, FileEncoding::kAnsi, head);
  }
  if (BeginsLikeMark(head)) return {kUtf8Mark, FileEncoding::kUtf8};
  return {{}, FileEncoding::kAnsi};
}

// Any code page needs no more bytes than UTF-8 does; room reserved but not
// written to costs no memory.
size_t EncodedSizeBound(std::u16string_view line, FileEncoding text) {
  if (text == FileEncoding::kUtf16Le || text == FileEncoding::kUtf16Be)
    return 2 * (line.size() + 2);
  size_t bytes = 2;
  for (char16_t c : line) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  return bytes;
}

void AppendEncodedLine(Env& env, std::u16string_view line, FileEncoding text, std::string& out) {
  PieceEncoder encoder(env, text, out);
  encoder.Add(line);
  encoder.Add(u"\r\n");
  encoder.Flush();
}

MarkedEncoding EncodingOfMark(std::string_view head) {
  if (StartsWith(head, kUtf8Mark)) return {FileEncoding::kUtf8, kUtf8Mark.size()};
  if (StartsWith(head, kUtf16LeMark)) return {FileEncoding::kUtf16Le, kUtf16LeMark.size()};
  if (StartsWith(head, kUtf16BeMark)) return {FileEncoding::kUtf16Be, kUtf16BeMark.size()};
  return {};
}

std::u16string DecodeBytes(Env& env, const std::string& bytes, FileEncoding encoding) {
  return encoding == FileEncoding::kAnsi ? env.DecodeAnsi(bytes) : DecodeUnicode(bytes, encoding);
}

DecodedText DecodeText(Env& env, const std::string& bytes) {
  const MarkedEncoding marked = EncodingOfMark(bytes);
  const std::string_view text = std::string_view(bytes).substr(marked.mark_size);
  // Ansi has no mark: its bytes are decoded as they stand, not copied.
  return {marked.encoding, SplitLines(marked.encoding == FileEncoding::kAnsi
                                          ? env.DecodeAnsi(bytes)
                                          : DecodeUnicode(text, marked.encoding))};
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
