// The status page file: the UPS now and over its last runs, rewritten
// crash-safe after every accepted status reply and once more as a work run
// ends. Each run adds one entry to the history the page keeps, and its
// later saves replace that entry. A file at the page's name that is not a
// page of ours, or a page of a newer history format, is never written; a
// page of ours that cannot be read whole is left for a later run rather
// than saved without its history. Each such page, left as it was, is
// logged once in the run.
#ifndef LINEWATCHER_OUTPUTS_STATUS_PAGE_H_
#define LINEWATCHER_OUTPUTS_STATUS_PAGE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/log_files.h"
#include "log/log_writer.h"
#include "outputs/page_history.h"
#include "platform/env.h"
#include "ups/run_status.h"

namespace lw {

class StatusPage {
 public:
  // A larger file is not read, and so the program never writes one.
  static constexpr uint64_t kMaxPageBytes = 4 << 20;

  // `file_name` may be filled after construction. `max_bytes` is
  // kMaxPageBytes but where a test wants a page that outgrows its bound
  // without writing megabytes of history.
  StatusPage(Env& env, const LogFiles& files, const std::u16string& file_name,
             const std::u16string& readers, LogWriter& log, uint64_t max_bytes = kMaxPageBytes)
      : env_(env),
        files_(files),
        file_name_(file_name),
        readers_(readers),
        log_(log),
        max_bytes_(max_bytes) {}

  // Rewrites the page with the status just accepted. The port is open, so
  // the page's own lock is only tried: a save that another run's hold
  // keeps off is left to RunEnded.
  void StatusAccepted(const AcceptedStatus& status);

  // Rewrites the page `file_name` among the run's files
  // with the run's last status, or "no UPS" when it has none, as the run
  // ends, with its port closed: waits up to kLockWaitMs for a run that
  // holds the page's lock. Nothing without a file name; a save that fails
  // is not reported here.
  void RunEnded(const std::optional<AcceptedStatus>& last);

  // The power-off this program has pending, shown with its time from the
  // next save on.
  void ShowPowerOff(std::optional<int64_t> at) { power_off_at_ = at; }

 private:
  // What the log is told about the page, each once in a run: why a save
  // left it as it was, or that its history lost its oldest entries.
  enum Notice {
    kNotOurs,
    kNewerFormat,
    kNotReadWhole,
    kLockBusy,
    kHistoryTrimmed,
    kClockBehind,
    kNoticeCount
  };

  std::u16string Path() const;
  void Save(const std::optional<AcceptedStatus>& status, bool may_wait);
  // The read, change and save of the page happen under a lock: the run's
  // when the log writer holds it, else the page's own.
  bool Lock(std::unique_ptr<FileLock>& lock, bool may_wait);
  // The history the page at Path() holds; nothing when the page must not
  // be rewritten.
  std::optional<std::vector<HistoryEntry>> ReadHistory();
  void Tell(Notice what);

  Env& env_;
  const LogFiles& files_;
  const std::u16string& file_name_;
  const std::u16string& readers_;  // a SID that may read the page; empty: none
  LogWriter& log_;
  const uint64_t max_bytes_;
  std::optional<int64_t> power_off_at_;
  std::optional<HistoryEntry> saved_;  // this run's entry as the page holds it
  int64_t newest_ahead_ = 0;           // for kClockBehind: the newest entry's time
  bool told_[kNoticeCount] = {};
};

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_STATUS_PAGE_H_
