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
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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
      case FileEncoding::kUtf8:
        out_ += ToUtf8(piece_);
        break;
      case FileEncoding::kUtf16Le:
      case FileEncoding::kUtf16Be:
        out_ += EncodeUtf16(piece_, encoding_ == FileEncoding::kUtf16Be);
        break;
      case FileEncoding::kAnsi:
        out_ += env_.EncodeAnsi(piece_);
        break;
    }
    piece_.clear();
  }

 private:
  Env& env_;
  FileEncoding encoding_;
  std::string& out_;
  std::u16string piece_;
};

// Where a file's text begins and how wide its code units are.
struct Layout {
  FileEncoding encoding = FileEncoding::kAnsi;
  size_t mark = 0;
  size_t unit = 1;
};

Layout LayoutOf(std::string_view head) {
  if (StartsWith(head, kUtf8Mark)) return {FileEncoding::kUtf8, kUtf8Mark.size(), 1};
  if (StartsWith(head, kUtf16LeMark)) return {FileEncoding::kUtf16Le, 2, 2};
  if (StartsWith(head, kUtf16BeMark)) return {FileEncoding::kUtf16Be, 2, 2};
  return {};
}

// The code unit that begins at byte `i`; a byte of its own outside UTF-16.
char16_t UnitAt(std::string_view bytes, size_t i, const Layout& layout) {
  const unsigned char a = bytes[i];
  if (layout.unit == 1) return a;
  const unsigned char b = bytes[i + 1];
  return static_cast<char16_t>(layout.encoding == FileEncoding::kUtf16Be ? (a << 8 | b)
                                                                          : (b << 8 | a));
}

bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

std::u16string DecodeLine(Env& env, const std::string& bytes, FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::kUtf8:
      return FromUtf8(bytes);
    case FileEncoding::kUtf16Le:
    case FileEncoding::kUtf16Be:
      return DecodeUtf16(bytes, encoding == FileEncoding::kUtf16Be);
    case FileEncoding::kAnsi:
      break;
  }
  return env.DecodeAnsi(bytes);
}

// The first character boundary of bytes cut out of the middle of a file:
// past UTF-8 continuation bytes or a low surrogate. A code page of several
// bytes a character other than UTF-8 gives no such sign; it starts at 0.
size_t CharacterStart(Env& env, std::string_view bytes, const Layout& layout) {
  size_t i = 0;
  if (layout.encoding == FileEncoding::kUtf8 ||
      (layout.encoding == FileEncoding::kAnsi && env.AnsiIsUtf8())) {
    while (i < 3 && i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
  } else if (layout.unit == 2 && bytes.size() >= 2 && IsLowSurrogate(UnitAt(bytes, 0, layout))) {
    i = 2;
  }
  return i;
}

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
  if (text == FileEncoding::kUtf16Le || text == FileEncoding::kUtf16Be) return 2 * (line.size() + 2);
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

std::optional<DecodedText> DecodeLastLines(Env& env, Env::FileEnds ends, size_t max_lines,
                                           uint64_t max_bytes, bool last_try) {
  const Layout layout = LayoutOf(ends.head);
  const uint64_t tail_start = ends.size - ends.tail.size();
  uint64_t start = std::max<uint64_t>({layout.mark, tail_start, ends.size > max_bytes ? ends.size - max_bytes : 0});
  start = std::min<uint64_t>(start + (start - layout.mark) % layout.unit, ends.size);
  const std::string_view tail(ends.tail);
  std::string_view window = tail.substr(static_cast<size_t>(start - tail_start));

  // Does the window begin a line? The unit before it tells; the start of
  // the text always does.
  bool begins_line = start == layout.mark;
  if (!begins_line && start - tail_start >= layout.unit) {
    const char16_t before = UnitAt(tail, static_cast<size_t>(start - tail_start) - layout.unit, layout);
    begins_line = IsLineEnd(before);
    // A window that begins between CR and LF: the LF ends the line before.
    if (before == u'\r' && window.size() >= layout.unit && UnitAt(window, 0, layout) == u'\n')
      window.remove_prefix(layout.unit);
  }

  // The lines, newest first, as byte ranges of the window; found from the
  // end, so that only the lines kept are ever looked at twice.
  const size_t unit = layout.unit;
  auto end_start = [&](size_t at) {  // where the line end at `at` begins
    return UnitAt(window, at, layout) == u'\n' && at >= unit && UnitAt(window, at - unit, layout) == u'\r'
               ? at - unit
               : at;
  };
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t end = window.size();
  // A line end at the very end adds no empty line.
  if (end % unit == 0 && end >= unit && IsLineEnd(UnitAt(window, end - unit, layout)))
    end = end_start(end - unit);
  if (!window.empty()) {
    for (size_t scan = end - end % unit;;) {
      while (scan >= unit && !IsLineEnd(UnitAt(window, scan - unit, layout))) scan -= unit;
      if (scan < unit) break;  // no line end before: [0, end) is the first line
      ranges.emplace_back(scan, end);
      if (ranges.size() == max_lines) break;
      end = end_start(scan - unit);
      scan = end;
    }
    if (ranges.size() < max_lines && begins_line) ranges.emplace_back(0, end);
  }
  if (ranges.size() < max_lines && start > layout.mark) {  // the file goes on before the window
    if (!last_try) return std::nullopt;
    const size_t from = CharacterStart(env, window, layout);
    if (!begins_line && ranges.empty() && from < end) ranges.emplace_back(from, end);
  }

  DecodedText decoded;
  decoded.encoding = layout.encoding;
  if (ranges.size() == 1) {
    // Perhaps one very long line: cut out of the tail in place, not copied.
    const size_t from = static_cast<size_t>(window.data() - tail.data()) + ranges[0].first;
    std::string bytes = std::move(ends.tail);
    bytes.erase(0, from);
    bytes.resize(ranges[0].second - ranges[0].first);
    decoded.lines.push_back(DecodeLine(env, bytes, layout.encoding));
    return decoded;
  }
  decoded.lines.reserve(ranges.size());
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
    decoded.lines.push_back(
        DecodeLine(env, std::string(window.substr(it->first, it->second - it->first)), layout.encoding));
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
