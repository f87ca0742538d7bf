// The status page file: the UPS now and over its last runs, rewritten
// crash-safe after every accepted status reply and once more as a work run
// ends. Each run adds one entry to the history the page keeps, and its
// later saves replace that entry. A file at the page's name that is not a
// page of ours is never written; a page of ours that cannot be read whole
// is left for a later run rather than saved without its history.
#ifndef LINEWATCHER_UPS_STATUS_PAGE_H_
#define LINEWATCHER_UPS_STATUS_PAGE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/log_files.h"
#include "log/log_writer.h"
#include "platform/env.h"
#include "ups/page_history.h"

namespace lw {

class StatusPage {
 public:
  // A larger file is not read, and so not rewritten.
  static constexpr uint64_t kMaxPageBytes = 4 << 20;

  StatusPage(Env& env, const LogFiles& files, LogWriter& log)
      : env_(env), files_(files), log_(log) {}

  // Keeps a reply that passed its tests as the run's status, stamped now,
  // and rewrites the page.
  void StatusAccepted(const std::u16string& port_name, const std::u16string& reply);

  // Rewrites the page at program directory + temp_dir + html_file_name
  // with the run's status so far, or "no UPS" when it has none. Nothing
  // without a file name; a save that fails is not reported (the next one
  // may succeed).
  void Write();

 private:
  std::u16string Path() const;
  // The read, change and save of the page, under a lock: the run's when
  // it has an activity log (the log writer holds it for the whole run),
  // else the page's own.
  void Save(const HistoryEntry& entry);
  bool Lock(std::unique_ptr<FileLock>& lock);
  // The history the page at Path() holds; nothing when the page must not
  // be rewritten.
  std::optional<std::vector<HistoryEntry>> ReadHistory();

  Env& env_;
  const LogFiles& files_;
  LogWriter& log_;
  std::optional<HistoryEntry> status_;
  std::optional<HistoryEntry> saved_;  // this run's entry as the page holds it
  bool told_not_ours_ = false;
  bool lock_wait_over_ = false;        // waited once in vain: no more waiting
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_STATUS_PAGE_H_
