#include "log/text_tail.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lw {
namespace {

// Where a file's text begins and how wide its code units are.
struct Layout {
  FileEncoding encoding = FileEncoding::kAnsi;
  size_t mark = 0;
  size_t unit = 1;
};

Layout LayoutOf(std::string_view head) {
  const MarkedEncoding marked = EncodingOfMark(head);
  const bool utf16 =
      marked.encoding == FileEncoding::kUtf16Le || marked.encoding == FileEncoding::kUtf16Be;
  return {marked.encoding, marked.mark_size, utf16 ? size_t{2} : size_t{1}};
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
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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

// The part of the tail that a load looks at: the file's last bytes up to
// the bound, from a whole code unit on.
struct Window {
  std::string_view bytes;  // inside the tail
  uint64_t start = 0;      // where the file goes on before the window, unless at the mark
  bool begins_line = false;
};

Window WindowOf(const Env::FileEnds& ends, uint64_t max_bytes, const Layout& layout) {
  const uint64_t tail_start = ends.size - ends.tail.size();
  uint64_t start = std::max<uint64_t>(
      {layout.mark, tail_start, ends.size > max_bytes ? ends.size - max_bytes : 0});
  start = std::min<uint64_t>(start + (start - layout.mark) % layout.unit, ends.size);
  const std::string_view tail(ends.tail);
  const size_t in_tail = static_cast<size_t>(start - tail_start);
  // Does the window begin a line? The unit before it tells; the start of
  // the text always does.
  Window window{tail.substr(in_tail), start, start == layout.mark};
  if (!window.begins_line && in_tail >= layout.unit) {
    const char16_t before = UnitAt(tail, in_tail - layout.unit, layout);
    window.begins_line = IsLineEnd(before);
    // A window that begins between CR and LF: the LF ends the line before.
    if (before == u'\r' && window.bytes.size() >= layout.unit &&
        UnitAt(window.bytes, 0, layout) == u'\n')
      window.bytes.remove_prefix(layout.unit);
  }
  return window;
}

// Up to `max_lines` lines of a window, newest first, as byte ranges; found
// from the end, so that only the lines kept are ever looked at twice.
// `rest_end` ends what lies before the oldest of them.
struct LastLines {
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t rest_end = 0;
};

LastLines FindLastLines(const Window& window, size_t max_lines, const Layout& layout) {
  const std::string_view bytes = window.bytes;
  const size_t unit = layout.unit;
  auto end_start = [&](size_t at) {  // where the line end at `at` begins
    return UnitAt(bytes, at, layout) == u'\n' && at >= unit &&
                   UnitAt(bytes, at - unit, layout) == u'\r'
               ? at - unit
               : at;
  };
  LastLines found;
  size_t end = bytes.size();
  // A line end at the very end adds no empty line.
  if (end % unit == 0 && end >= unit && IsLineEnd(UnitAt(bytes, end - unit, layout)))
    end = end_start(end - unit);
  if (!bytes.empty()) {
    for (size_t scan = end - end % unit;;) {
      while (scan >= unit && !IsLineEnd(UnitAt(bytes, scan - unit, layout))) scan -= unit;
      if (scan < unit) break;  // no line end before: [0, end) is the first line
      found.ranges.emplace_back(scan, end);
      if (found.ranges.size() == max_lines) break;
      end = end_start(scan - unit);
      scan = end;
    }
    if (found.ranges.size() < max_lines && window.begins_line) found.ranges.emplace_back(0, end);
  }
  found.rest_end = end;
  return found;
}

// The lines at `ranges` of `window`, a view into `tail`, oldest first.
DecodedText DecodeRanges(Env& env, std::string& tail, std::string_view window,
                         const std::vector<std::pair<size_t, size_t>>& ranges,
                         FileEncoding encoding) {
  DecodedText decoded;
  decoded.encoding = encoding;
  if (ranges.size() == 1) {
    // Perhaps one very long line: cut out of the tail in place, not copied.
    const size_t from = static_cast<size_t>(window.data() - tail.data()) + ranges[0].first;
    std::string bytes = std::move(tail);
    bytes.erase(0, from);
    bytes.resize(ranges[0].second - ranges[0].first);
    decoded.lines.push_back(DecodeBytes(env, bytes, encoding));
    return decoded;
  }
  decoded.lines.reserve(ranges.size());
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
    decoded.lines.push_back(
        DecodeBytes(env, std::string(window.substr(it->first, it->second - it->first)), encoding));
  return decoded;
}

}  // namespace

std::optional<DecodedText> DecodeLastLines(Env& env, Env::FileEnds ends, size_t max_lines,
                                           uint64_t max_bytes, bool last_try) {
  const Layout layout = LayoutOf(ends.head);
  const Window window = WindowOf(ends, max_bytes, layout);
  LastLines last = FindLastLines(window, max_lines, layout);
  if (last.ranges.size() < max_lines && window.start > layout.mark) {  // the file goes on before
    if (!last_try) return std::nullopt;
    const size_t from = CharacterStart(env, window.bytes, layout);
    if (!window.begins_line && last.ranges.empty() && from < last.rest_end)
      last.ranges.emplace_back(from, last.rest_end);
  }
  return DecodeRanges(env, ends.tail, window.bytes, last.ranges, layout.encoding);
}

}  // namespace lw
