// The activity log file an earlier run (or anyone) left beside the
// program: decoded whole, decoded from a tail, loaded by the log writer
// and saved again after each of a few more lines.
// Input: one byte of choices, then the file's bytes. Bit 0 of the choices:
// the Ansi code page is UTF-8; bits 1..7 pick the tail length and line
// count for the tail decoding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "log/fake_log_run.h"
#include "log/text_file.h"
#include "log/text_tail.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_activity_log: %s\n", what);
  std::abort();
}

lw::Lines LastOf(const lw::Lines& lines, size_t count) {
  if (lines.size() <= count) return lines;
  return lw::Lines(lines.end() - static_cast<std::ptrdiff_t>(count), lines.end());
}

// A tail of the file must give the same last lines as the whole file, or
// ask for more; on the last try, a suffix of them at most one line longer
// cut at the front.
void CheckTail(lw::FakeEnv& env, const std::string& bytes, const lw::DecodedText& whole,
               unsigned choices) {
  if (bytes.size() < 2) return;
  const size_t max_lines = 1 + (choices & 3);
  const size_t window = 1 + (choices >> 2) * (bytes.size() - 1) / 32 % (bytes.size() - 1);
  const size_t tail = std::min(bytes.size(), window + static_cast<size_t>(lw::kLookBehindBytes));
  const lw::Env::FileEnds ends{bytes.size(), bytes.substr(0, lw::LogWriter::kLongestMark),
                               bytes.substr(bytes.size() - tail)};
  const lw::Lines expected = LastOf(whole.lines, max_lines);
  const std::optional<lw::DecodedText> last =
      lw::DecodeLastLines(env, ends, max_lines, window, false);
  if (last) {
    Require(last->encoding == whole.encoding, "the tail's encoding differs from the whole file's");
    Require(last->lines == expected, "the tail's last lines differ from the whole file's");
  }
  const std::optional<lw::DecodedText> cut =
      lw::DecodeLastLines(env, ends, max_lines, window, true);
  Require(cut.has_value(), "the last try gave nothing");
  Require(cut->lines.size() <= expected.size(), "the last try gave too many lines");
  for (size_t i = 1; i < cut->lines.size(); ++i)
    Require(cut->lines[i] == expected[expected.size() - cut->lines.size() + i],
            "the last try's lines differ from the whole file's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned choices = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  lw::FakeLogRun<> run;
  lw::FakeEnv& env = run.env;
  env.ansi_utf8 = (choices & 1) != 0;

  const lw::DecodedText whole = lw::DecodeText(env, bytes);
  for (const std::u16string& line : whole.lines)
    Require(line.find_first_of(u"\r\n") == std::u16string::npos, "a line holds a line end");
  CheckTail(env, bytes, whole, choices >> 1);

  const std::u16string path = env.Path(u"ups.log");
  env.files[path] = bytes;
  run.files.log_file_name = u"ups.log";
  lw::LogWriter& log = run.log;
  log.LoadActivityLog();
  log.WriteLog(u"x", false);

  // What was loaded, one empty line, the new line; the last 2048 of them.
  lw::Lines expected = whole.lines;
  if (!bytes.empty()) expected.emplace_back();
  Require(!log.ActivityLog().empty() && log.ActivityLog().back().ends_with(u" x"),
          "the new line is not last");
  expected.push_back(log.ActivityLog().back());
  Require(log.ActivityLog() == LastOf(expected, lw::LogWriter::kMaxActivityLines),
          "the log is not the file's lines and the new line");

  const auto saved = env.files.find(path);
  Require(saved != env.files.end(), "the log was not saved");
  const lw::DecodedText again = lw::DecodeText(env, saved->second);
  Require(again.lines.size() <= lw::LogWriter::kMaxActivityLines, "the saved log is too long");
  Require(again.lines == log.ActivityLog(), "the saved log does not read back as written");
  // The file keeps the encoding it was found in; a new or mark-less one is
  // in the Ansi code page, which carries the UTF-8 mark when it is UTF-8,
  // and is UTF-8 too when its Ansi bytes would begin like a mark.
  bool ansi_as_utf8 = env.ansi_utf8;
  if (!ansi_as_utf8) {
    const std::string head = env.EncodeAnsi(log.ActivityLog().front() + u"\r\n");
    for (std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
      ansi_as_utf8 = ansi_as_utf8 || head.starts_with(mark);
  }
  const lw::FileEncoding kept = whole.encoding == lw::FileEncoding::kAnsi && ansi_as_utf8
                                    ? lw::FileEncoding::kUtf8
                                    : whole.encoding;
  Require(again.encoding == kept, "the saved log changed its encoding");

  // Saves reuse the bytes of the lines they keep: each must still be the
  // file a whole encoding of the log gives.
  Require(saved->second == lw::EncodeLines(env, log.ActivityLog(), whole.encoding),
          "the save differs from a whole encoding");
  for (const char16_t* message : {u"яю", u"y", u"z"}) {
    log.WriteLog(message, false);
    Require(env.files.at(path) == lw::EncodeLines(env, log.ActivityLog(), whole.encoding),
            "a later save differs from a whole encoding");
  }
  return 0;
}
