#include "log/log_writer.h"

#include <algorithm>
#include <vector>

#include "log/timestamp.h"

namespace lw {
namespace {

const std::u16string kHeadingRule(48, u'-');
const std::u16string kHeadingMark(24, u'-');

std::u16string WithoutLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') out.push_back(c);
  return out;
}

void KeepLast(Lines& lines, size_t count) {
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - count);
}

}  // namespace

void LogWriter::WriteLog(std::u16string_view text, bool to_report) {
  try {
    const std::u16string message = WithoutLineBreaks(text);
    ActivityLog.push_back(Stamp() + u" " + message);
    // Neither a console that refuses the echo nor a log that cannot be
    // saved keeps the line from the files that can take it.
    console_.WriteLine(Stamp() + u" " + message);
    KeepLast(ActivityLog, kMaxActivityLines);
    MakeTempDir();
    if (!files_.log_file_name.empty()) SaveActivityLog();
    if (!to_report) return;
    bool has_heading = false;
    for (const std::u16string& line : StatusReport)
      if (line.find(kHeadingMark) != std::u16string::npos) has_heading = true;
    if (!has_heading) {
      StatusReport.push_back(Stamp());
      StatusReport.push_back(kHeadingRule);
    }
    StatusReport.push_back(message);
    if (!files_.info_file_name.empty())
      env_.ReplaceFileContent(FilePath(files_.info_file_name),
                       EncodeLines(env_, StatusReport, FileEncoding::kAnsi));
  } catch (...) {
    // Logging never fails towards its caller. A line may have joined
    // ActivityLog without a save, so the next save must not take the
    // change for a single new line.
    activity_log_bytes_.Clear();
  }
}

void LogWriter::LoadActivityLog() {
  try {
    if (GetSizeOfFile(FilePath(files_.log_file_name)) == 0) return;
    Lines loaded;
    if (!LoadInto(loaded)) {
      history_unread_ = true;
      return;
    }
    ActivityLog = std::move(loaded);
    ActivityLog.emplace_back();
  } catch (...) {
    // Out of memory, say: the file still holds history that this run does
    // not, so it is not saved over.
    ActivityLog.clear();
    history_unread_ = true;
  }
}

LogWriter::LockOutcome LogWriter::LockActivityLog() {
  if (files_.log_file_name.empty()) return LockOutcome::kHeld;
  MakeTempDir();
  const uint64_t start = env_.MonotonicMilliseconds();
  for (;;) {
    LockAttempt attempt = env_.TryLockFile(ActivityLogPath());
    switch (attempt.state) {
      case LockAttempt::kTaken:
        lock_ = std::move(attempt.lock);
        return LockOutcome::kHeld;
      case LockAttempt::kUnavailable:
        return LockOutcome::kUnavailable;
      case LockAttempt::kBusy:
        break;
    }
    if (env_.MonotonicMilliseconds() - start >= kLockWaitMs) return LockOutcome::kBusy;
    env_.Sleep(kLockRetryMs);
  }
}

int64_t LogWriter::GetSizeOfFile(const std::u16string& path) {
  return env_.FindEntrySize(path).value_or(0);
}

// Only the last 2048 lines can outlive the first WriteLog, so a large file
// is read from its end, a growing piece at a time, until they are in; and
// whatever the file's shape, no more than its last kMaxLoadBytes.
bool LogWriter::LoadInto(Lines& lines) {
  const std::u16string path = FilePath(files_.log_file_name);
  for (uint64_t window = kFirstTailPiece;; window = std::min(window * 4, kMaxLoadBytes)) {
    std::optional<Env::FileEnds> ends =
        env_.ReadFileEnds(path, kLongestMark, window + kLookBehindBytes);
    if (!ends) return false;
    std::optional<DecodedText> decoded = DecodeLastLines(
        env_, std::move(*ends), kMaxActivityLines, window, window >= kMaxLoadBytes);
    if (decoded) {
      encoding_ = decoded->encoding;
      lines = std::move(decoded->lines);
      return true;
    }
  }
}

bool LogWriter::SaveActivityLog() {
  bool history_added = false;
  if (history_unread_) {
    // The history that could not be read at start comes first, as it
    // would have after a good load.
    Lines history;
    if (!LoadInto(history)) return false;
    history.emplace_back();
    ActivityLog.insert(ActivityLog.begin(), history.begin(), history.end());
    KeepLast(ActivityLog, kMaxActivityLines);
    history_unread_ = false;
    history_added = true;
  }
  const std::string& bytes =
      history_added ? activity_log_bytes_.Update(env_, ActivityLog, encoding_)
                    : activity_log_bytes_.UpdateForNewLine(env_, ActivityLog, encoding_);
  return env_.ReplaceFileContent(FilePath(files_.log_file_name), bytes);
}

std::u16string LogWriter::FilePath(const std::u16string& file_name) {
  return env_.ProgramDirectory() + files_.temp_dir + file_name;
}

void LogWriter::MakeTempDir() {
  if (!files_.temp_dir.empty())
    MakeDirectoryChain(env_, env_.ProgramDirectory() + files_.temp_dir);
}

std::u16string LogWriter::Stamp() { return FormatTimestamp(env_.Now(), env_.TimeSeparator()); }

}  // namespace lw
