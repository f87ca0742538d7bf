#include "ups/status_page.h"

#include <algorithm>

#include "ups/status_page_html.h"
#include "ups/status_reply.h"

namespace lw {

void StatusPage::StatusAccepted(const std::u16string& port_name, const std::u16string& reply) {
  try {
    status_ = HistoryEntry{env_.UnixSeconds(), port_name, reply.substr(0, kStatusReplyLength)};
  } catch (...) {
    return;  // the run's last good status stays
  }
  Save(*status_);
}

void StatusPage::Write() {
  try {
    Save(status_ ? *status_ : HistoryEntry{env_.UnixSeconds(), {}, {}});
  } catch (...) {
  }
}

std::u16string StatusPage::Path() const {
  return env_.ProgramDirectory() + files_.temp_dir + files_.html_file_name;
}

void StatusPage::Save(const HistoryEntry& entry) {
  if (files_.html_file_name.empty()) return;
  try {
    std::unique_ptr<FileLock> lock;
    if (!Lock(lock)) return;
    std::optional<std::vector<HistoryEntry>> history = ReadHistory();
    if (!history) return;
    if (saved_) {
      const auto own = std::find(history->rbegin(), history->rend(), *saved_);
      if (own != history->rend()) history->erase(std::next(own).base());
    }
    history->push_back(entry);
    CapHistory(*history);
    const std::string page = StatusPageHtml(*history, env_.UnixSeconds(),
                                            [this](int64_t t) { return env_.LocalTimeAt(t); });
    if (log_.Saves().Replace(Path(), page)) saved_ = entry;
  } catch (...) {
    // The page never stops the UPS work.
  }
}

bool StatusPage::Lock(std::unique_ptr<FileLock>& lock) {
  if (!files_.log_file_name.empty()) return true;
  // Once a wait ran out, each later save tries once.
  LockAttempt attempt = WaitForFileLock(env_, Path(), lock_wait_over_ ? 0 : LogWriter::kLockWaitMs,
                                        LogWriter::kLockRetryMs);
  if (attempt.state == LockAttempt::kBusy) {
    lock_wait_over_ = true;
    return false;
  }
  // A lock file that cannot be had at all stops nothing, as for the log.
  lock = std::move(attempt.lock);
  return true;
}

std::optional<std::vector<HistoryEntry>> StatusPage::ReadHistory() {
  const std::u16string path = Path();
  const std::optional<Env::FileEnds> page = env_.ReadFileEnds(path, kMaxPageBytes + 1, 0);
  if (!page) {
    // Missing counts as new; there but unreadable is left for a later run.
    if (env_.FindEntrySize(path)) return std::nullopt;
    return std::vector<HistoryEntry>();
  }
  if (page->size == 0) return std::vector<HistoryEntry>();
  if (!IsOurPage(page->head)) {
    if (!told_not_ours_)
      log_.WriteLog(u"Файл \"" + path + u"\" не является страницей linewatcher, оставлен без изменений!",
                    false);
    told_not_ours_ = true;
    return std::nullopt;
  }
  if (page->size > kMaxPageBytes) return std::nullopt;
  return ReadHistoryBlock(page->head);
}

}  // namespace lw
