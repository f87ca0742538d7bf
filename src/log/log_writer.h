// The program's one logging channel and the owner of its two files: the
// activity log (kept across runs, at most 2048 lines) and the status report.
#ifndef LINEWATCHER_LOG_LOG_WRITER_H_
#define LINEWATCHER_LOG_LOG_WRITER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "log/console.h"
#include "log/encoded_lines.h"
#include "log/file_saves.h"
#include "log/log_files.h"
#include "log/text_file.h"
#include "platform/env.h"

namespace lw {

class LogWriter {
 public:
  static constexpr size_t kMaxActivityLines = 2048;
  // A file up to this size is read whole.
  static constexpr uint64_t kFirstTailPiece = 1 << 20;
  // Loading keeps at most this much of the file, from its end.
  static constexpr uint64_t kMaxLoadBytes = 8 << 20;
  static constexpr size_t kLongestMark = 3;

  // `files` may be filled after construction, before the first write.
  LogWriter(Env& env, const LogFiles& files, Console& console)
      : env_(env), files_(files), console_(console), saves_(env) {}

  // Stamps `text` (CR and LF removed) with the local time, echoes it on the
  // console, keeps it in the activity log and rewrites its file; with
  // `to_report` also adds it to the status report and rewrites that file. A refused echo or a
  // failed save of either file leaves the other steps to run; nothing is reported.
  void WriteLog(std::u16string_view text, bool to_report);

  // Loads the activity log file that earlier runs left, once, before the
  // first WriteLog; adds one empty line after what it loaded.
  void LoadActivityLog();

  // How LockActivityLog went.
  enum class LockOutcome {
    kHeld,         // this writer holds the lock, or there is no activity log
    kBusy,         // another run held it all through kLockWaitMs
    kUnavailable,  // no lock file could be made or used: told at once
  };
  // Keeps other runs off the activity log until this writer is gone: makes
  // the temp_dir directories and takes the log's lock file, waiting up to
  // kLockWaitMs for a run that holds it.
  LockOutcome LockActivityLog();
  // True while this writer holds that lock, the run's: no other run that
  // takes it works beside this one.
  bool HoldsRunLock() const { return lock_ != nullptr; }
  std::u16string ActivityLogPath() { return FilePath(files_.log_file_name); }

  // Size of the entry found at `path`, 0 when none is found.
  int64_t GetSizeOfFile(const std::u16string& path);

  // The lines kept: the activity log (at most kMaxActivityLines) and the
  // status report. Only this writer changes them, so that it can tell the
  // bytes it keeps of the log file exactly what changed.
  const Lines& ActivityLog() const { return activity_log_; }
  const Lines& StatusReport() const { return status_report_; }

  // Empties the status report, as a new status query does; its file keeps
  // the last report until the next report line.
  void StartReport() { status_report_.clear(); }
  // Lets go of both lists at the end of a run.
  void ReleaseLists();

  // Every save of the run's files goes through here, this writer's own and
  // those of the metrics file and the status page.
  FileSaves& Saves() { return saves_; }

 private:
  std::u16string FilePath(const std::u16string& file_name);
  std::u16string Stamp();
  void MakeTempDir();
  bool SaveActivityLog(size_t dropped);
  bool LoadInto(Lines& lines);

  Env& env_;
  const LogFiles& files_;
  Console& console_;
  FileSaves saves_;
  Lines activity_log_;
  Lines status_report_;
  FileEncoding encoding_ = FileEncoding::kAnsi;
  EncodedLines activity_log_bytes_;
  // The file held history that could not be read at start: until it can be,
  // saving over it would destroy that history.
  bool history_unread_ = false;
  std::unique_ptr<FileLock> lock_;
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_LOG_WRITER_H_
