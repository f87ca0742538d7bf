/*
 * Keeps the page file current by reading, changing and rewriting it under a lock. Both public
 * saves end in Save, which takes the history out of the page on disk, swaps this run's earlier
 * entry for the new one, renders within the size bound and replaces the file. saved_ ties the
 * saves of one run together. A step that cannot go on ends the save early, and Tell logs the
 * reasons worth knowing once per run.
 */
#include "outputs/status_page.h"

#include <algorithm>

#include "outputs/page_ownership.h"
#include "outputs/status_page_html.h"
#include "platform/text.h"

namespace lw {

void StatusPage::StatusAccepted(const AcceptedStatus& status) { Save(status, false); }

void StatusPage::RunEnded(const std::optional<AcceptedStatus>& last) { Save(last, true); }

std::u16string StatusPage::Path() const { return RunFilePath(env_, files_, file_name_); }

void StatusPage::Save(const std::optional<AcceptedStatus>& status, bool may_wait) {
  if (file_name_.empty()) return;
  try {
    // Without a status the entry has the current time with an empty port and reply, which the page
    // shows as a UPS that does not answer.
    const HistoryEntry entry = status ? *status : HistoryEntry{env_.UnixSeconds(), {}, {}};
    std::unique_ptr<FileLock> lock;
    if (!Lock(lock, may_wait)) return;
    std::optional<std::vector<HistoryEntry>> history = ReadHistory();
    if (!history) return;
    if (saved_) {
      // Another run may have added its entry after ours, so the search goes backwards instead of
      // taking the last one. The reverse iterator is then turned into a forward one: for index 3,
      // own.base() points at 4 and std::next(own).base() at 3.
      const auto own = std::find(history->rbegin(), history->rend(), *saved_);
      if (own != history->rend()) history->erase(std::next(own).base());
    }
    if (const std::optional<int64_t> newest = NewestAfter(*history, env_.UnixSeconds())) {
      // Set before Tell, which reads it for the message.
      newest_ahead_ = *newest;
      Tell(kClockBehind);
    }
    // In the order of the runs, with the time the clock gives.
    history->push_back(entry);
    CapHistory(*history);
    // Counted after CapHistory, so its routine trimming is not reported, just what the size bound
    // removes.
    const size_t entries = history->size();
    const std::string page = StatusPageHtmlWithin(
        *history, env_.UnixSeconds(), [this](int64_t t) { return env_.LocalTimeAt(t); }, max_bytes_,
        power_off_at_);
    if (history->size() < entries) Tell(kHistoryTrimmed);
    if (page.empty()) return;
    // After a failed replace the file still holds the previous entry, so saved_ must keep naming
    // that one for the next save to find.
    if (log_.Saves().Replace(Path(), page, readers_)) saved_ = entry;
  } catch (...) {
    // The page never stops the UPS work.
  }
}

bool StatusPage::Lock(std::unique_ptr<FileLock>& lock, bool may_wait) {
  if (log_.HoldsRunLock()) return true;
  LockAttempt attempt = WaitForFileLock(env_, Path(), may_wait ? kLockWaitMs : 0, kLockRetryMs);
  if (attempt.state == LockAttempt::kBusy) {
    if (may_wait) Tell(kLockBusy);
    return false;
  }
  // A lock file that cannot be had at all stops nothing, as for the log.
  lock = std::move(attempt.lock);
  return true;
}

std::optional<std::vector<HistoryEntry>> StatusPage::ReadHistory() {
  const std::u16string path = Path();
  const std::optional<Env::FileEnds> page = env_.ReadFileEnds(path, max_bytes_ + 1, 0);
  if (!page) {
    // Missing counts as new; there but unreadable is left for a later run.
    if (!env_.FindEntrySize(path)) return std::vector<HistoryEntry>();
    Tell(kNotReadWhole);
    return std::nullopt;
  }
  if (page->size == 0) return std::vector<HistoryEntry>();
  // Ownership is checked before size, so a large foreign file is reported as not ours rather than
  // as a page not read whole.
  if (!IsOurPage(page->head)) {
    Tell(kNotOurs);
    return std::nullopt;
  }
  if (page->size > max_bytes_) {
    Tell(kNotReadWhole);
    return std::nullopt;
  }
  if (HoldsNewerHistory(page->head)) {
    Tell(kNewerFormat);
    return std::nullopt;
  }
  return ReadHistoryBlock(page->head);
}

void StatusPage::Tell(Notice what) {
  if (told_[what]) return;
  told_[what] = true;
  std::u16string subject = u"Страница ";
  std::u16string rest;
  switch (what) {
    case kNotOurs:
      subject = u"Файл ";
      rest = u" не является страницей linewatcher, оставлен без изменений!";
      break;
    case kNewerFormat:
      subject = u"Файл ";
      rest = u" записан более новой версией linewatcher, оставлен без изменений!";
      break;
    case kNotReadWhole: rest = u" не прочитана целиком, оставлена без изменений!"; break;
    case kLockBusy:
      rest = u" занята другим запуском дольше " + DecimalText(kLockWaitMs / 1000) +
             u" секунд, оставлена без изменений!";
      break;
    case kHistoryTrimmed:
      // The shift turns bytes into whole MiB: 4 << 20 shows as 4.
      rest = u" не уместилась в " + DecimalText(max_bytes_ >> 20) +
             u" МиБ, из её истории убраны самые старые записи!";
      break;
    case kClockBehind: {
      const auto local_time = [this](int64_t t) { return env_.LocalTimeAt(t); };
      subject = u"Часы компьютера, похоже, отстают: последняя запись страницы ";
      rest = u" от " + FromUtf8(DateTime(local_time, newest_ahead_)) + u", сейчас " +
             FromUtf8(DateTime(local_time, env_.UnixSeconds())) + u".";
      break;
    }
    case kNoticeCount: return;
  }
  log_.WriteLog(subject.append(u"\"").append(Path()).append(u"\"").append(rest), false);
}

}  // namespace lw
