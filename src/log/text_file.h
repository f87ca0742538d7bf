// The text form of the activity log and the status report: lines ended by
// CR LF in one of four encodings, told apart by their byte-order mark.
#ifndef LINEWATCHER_LOG_TEXT_FILE_H_
#define LINEWATCHER_LOG_TEXT_FILE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace lw {

enum class FileEncoding {
  kAnsi,     // the system's Ansi code page; EF BB BF when that is UTF-8
  kUtf8,     // EF BB BF
  kUtf16Le,  // FF FE
  kUtf16Be,  // FE FF
};

using Lines = std::vector<std::u16string>;

// Every line followed by CR LF, encoded, behind the encoding's mark. Ansi
// bytes that would begin like a mark go out in UTF-8 instead, so that the
// file reads back as the same lines.
std::string EncodeLines(Env& env, const Lines& lines, FileEncoding encoding);

// How a file of `lines` in `encoding` is written, line by line: its mark,
// then each line with its CR LF in `text` (kAnsi: the code page's bytes as
// they stand). The same choice EncodeLines makes, Ansi that would begin like
// a mark included.
struct FileForm {
  std::string_view mark;
  FileEncoding text = FileEncoding::kAnsi;
  bool operator==(const FileForm&) const = default;
};
FileForm FormOf(Env& env, const Lines& lines, FileEncoding encoding);

// Appends one line and its CR LF, encoded as `text` (no mark), to `out`, a
// piece at a time, so that a long line is never copied whole. A line's
// bytes do not depend on the lines around it: every code page a system uses
// for Ansi is stateless, and CR LF ends any pairing of UTF-16 surrogates.
void AppendEncodedLine(Env& env, std::u16string_view line, FileEncoding text, std::string& out);
// At least as many bytes as AppendEncodedLine gives for `line`: room to
// reserve ahead of it.
size_t EncodedSizeBound(std::u16string_view line, FileEncoding text);

struct DecodedText {
  FileEncoding encoding = FileEncoding::kAnsi;
  Lines lines;
};

// The encoding from the first bytes (mark skipped), then the lines. Nothing
// is refused: bytes that are not valid in the encoding become U+FFFD (an odd
// last byte of UTF-16 too) and a NUL stays a character of its own, so every
// line the file held in valid form comes back.
DecodedText DecodeText(Env& env, const std::string& bytes);

// The encoding that a file's first bytes name by their mark, and the
// mark's length; no mark is Ansi.
struct MarkedEncoding {
  FileEncoding encoding = FileEncoding::kAnsi;
  size_t mark_size = 0;
};
MarkedEncoding EncodingOfMark(std::string_view head);

// Text bytes without a mark, decoded as DecodeText decodes them.
std::u16string DecodeBytes(Env& env, const std::string& bytes, FileEncoding encoding);

// Lines end at CR LF, CR or LF; text after the last line end is a line of
// its own; a line end at the very end adds no empty line.
Lines SplitLines(std::u16string_view text);

}  // namespace lw

#endif  // LINEWATCHER_LOG_TEXT_FILE_H_
