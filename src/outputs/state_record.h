// What one work run leaves for the next beside its activity log: the
// power-off this program scheduled (Windows cannot say whose a pending
// shutdown is, so this is how the program knows its own), and the UPS
// state the last reporting run reported, and when. Only runs given
// power_off= or event_log=true read or write it.
#ifndef LINEWATCHER_OUTPUTS_STATE_RECORD_H_
#define LINEWATCHER_OUTPUTS_STATE_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "log/file_saves.h"
#include "log/log_files.h"
#include "platform/env.h"
#include "ups/ups_state.h"

namespace lw {

struct StateRecord {
  std::optional<int64_t> power_off_at;  // the Unix time our shutdown is due
  struct Reported {
    UpsState state = UpsState::kNoAnswer;
    int64_t at = 0;  // Unix time of the report
    bool operator==(const Reported&) const = default;
  };
  std::optional<Reported> reported;

  bool operator==(const StateRecord&) const = default;
};

// A record larger than this is damaged.
inline constexpr size_t kMaxStateRecordBytes = 512;

// The record's bytes: a first line that names the form, then one line for
// each part that is there. ASCII, LF-ended.
std::string StateRecordText(const StateRecord& record);
// The record those bytes hold; nothing when they are not exactly such a
// record (damaged).
std::optional<StateRecord> ParseStateRecord(std::string_view bytes);

// Where the record lives: "<activity log>.state" beside the log; with no
// log, "linewatcher.state" in temp_dir.
std::u16string StateRecordPath(Env& env, const LogFiles& files);

// The record at `path`, read as the program reads its other files (a
// bounded read; a link is not followed for anyone but the running user or
// root); nothing when it is absent, unreadable or damaged.
std::optional<StateRecord> LoadStateRecord(Env& env, const std::u16string& path);
// True when a record is at `path` but cannot be read now (a virus scanner
// holding it, say): it may hold our pending power-off, so it is left as it
// is rather than taken for absent.
bool StateRecordUnreadable(Env& env, const std::u16string& path);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_STATE_RECORD_H_
