#include "log/log_writer.h"

#include <algorithm>
#include <vector>

#include "log/text_tail.h"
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

// Drops the oldest lines beyond `count`; answers how many.
size_t KeepLast(Lines& lines, size_t count) {
  if (lines.size() <= count) return 0;
  const size_t dropped = lines.size() - count;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(dropped));
  return dropped;
}

}  // namespace

void LogWriter::WriteLog(std::u16string_view text, bool to_report) {
  try {
    const std::u16string message = WithoutLineBreaks(text);
    activity_log_.push_back(Stamp() + u" " + message);
    // Neither a console that refuses the echo nor a log that cannot be
    // saved keeps the line from the files that can take it.
    console_.WriteLine(Stamp() + u" " + message);
    const size_t dropped = KeepLast(activity_log_, kMaxActivityLines);
    MakeTempDir();
    if (!files_.log_file_name.empty()) SaveActivityLog(dropped);
    if (!to_report) return;
    bool has_heading = false;
    for (const std::u16string& line : status_report_)
      if (line.find(kHeadingMark) != std::u16string::npos) has_heading = true;
    if (!has_heading) {
      status_report_.push_back(Stamp());
      status_report_.push_back(kHeadingRule);
    }
    status_report_.push_back(message);
    if (!files_.info_file_name.empty())
      saves_.Replace(FilePath(files_.info_file_name),
                     EncodeLines(env_, status_report_, FileEncoding::kAnsi));
  } catch (...) {
    // Logging never fails towards its caller. A line may have joined the
    // log without its save, so the kept bytes no longer follow the lines.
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
    activity_log_ = std::move(loaded);
    activity_log_.emplace_back();
    activity_log_bytes_.Clear();
  } catch (...) {
    // Out of memory, say: the file still holds history that this run does
    // not, so it is not saved over.
    activity_log_.clear();
    activity_log_bytes_.Clear();
    history_unread_ = true;
  }
}

LogWriter::LockOutcome LogWriter::LockActivityLog() {
  if (files_.log_file_name.empty()) return LockOutcome::kHeld;
  MakeTempDir();
  LockAttempt attempt = WaitForFileLock(env_, ActivityLogPath(), kLockWaitMs, kLockRetryMs);
  switch (attempt.state) {
    case LockAttempt::kTaken: lock_ = std::move(attempt.lock); return LockOutcome::kHeld;
    case LockAttempt::kUnavailable: return LockOutcome::kUnavailable;
    case LockAttempt::kBusy: break;
  }
  return LockOutcome::kBusy;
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
    std::optional<DecodedText> decoded =
        DecodeLastLines(env_, std::move(*ends), kMaxActivityLines, window, window >= kMaxLoadBytes);
    if (decoded) {
      encoding_ = decoded->encoding;
      lines = std::move(decoded->lines);
      return true;
    }
  }
}

// `dropped`: how many of the oldest lines the call that added the newest
// line let go.
bool LogWriter::SaveActivityLog(size_t dropped) {
  if (history_unread_) {
    // The history that could not be read at start comes first, as it
    // would have after a good load.
    activity_log_bytes_.Clear();
    Lines history;
    if (!LoadInto(history)) {
      saves_.Failed(FilePath(files_.log_file_name));
      return false;
    }
    history.emplace_back();
    activity_log_.insert(activity_log_.begin(), history.begin(), history.end());
    KeepLast(activity_log_, kMaxActivityLines);
    history_unread_ = false;
  }
  const std::string& bytes = activity_log_bytes_.LineAdded(env_, activity_log_, encoding_, dropped);
  return saves_.Replace(FilePath(files_.log_file_name), bytes);
}

void LogWriter::ReleaseLists() {
  status_report_.clear();
  activity_log_.clear();
  activity_log_bytes_.Clear();
}

std::u16string LogWriter::FilePath(const std::u16string& file_name) {
  return RunFilePath(env_, files_, file_name);
}

void LogWriter::MakeTempDir() {
  if (!files_.temp_dir.empty()) MakeDirectoryChain(env_, RunDirectory(env_, files_));
}

std::u16string LogWriter::Stamp() { return FormatTimestamp(env_.Now(), env_.TimeSeparator()); }

}  // namespace lw
