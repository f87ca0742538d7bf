// The status page's history: one entry per work run, kept in the page
// itself as a block that the next run reads back. The block is an HTML
// comment whose every field is percent-encoded, so that no data, however
// it came, can end the comment or the block early:
//
//   <!--linewatcher-history 1
//   1364979907 COM3 (220.5%20000.0%20...%2000001001%0D
//   1364980207
//   -->
//
// A line holds the run's Unix time, then, when a UPS answered the run, the
// port name and the 47 characters of the last accepted status reply. A
// later program that changes the block writes another number after
// "linewatcher-history"; this one leaves such a page alone.
#ifndef LINEWATCHER_OUTPUTS_PAGE_HISTORY_H_
#define LINEWATCHER_OUTPUTS_PAGE_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ups/run_status.h"

namespace lw {

// A run's entry is its accepted status; a run that found no UPS has only
// its time (when it wrote the page), with the port and reply empty.
using HistoryEntry = AcceptedStatus;

// A week of runs, one every five minutes.
inline constexpr size_t kMaxHistoryEntries = 2016;
inline constexpr char kHistoryBlockStart[] = "<!--linewatcher-history ";
inline constexpr int kHistoryFormat = 1;
// A line longer than this is no entry of ours, whatever it holds.
inline constexpr size_t kLongestHistoryLine = 1024;
// An entry's time is plausible from 2000-01-01 00:00 UTC to 2100-01-01;
// any other is a clock set wrong or an edit. Entries after a run's own
// time are kept: it is more likely that run's clock that is wrong (a flat
// clock battery, a board before its time sync) than theirs.
inline constexpr int64_t kEarliestHistoryTime = 946684800;
inline constexpr int64_t kLatestHistoryTime = 4102444800;
// Clocks of two machines that share the page may differ by as much.
inline constexpr int64_t kClockSlackSeconds = 60;

// The block for `entries`, which stay in the order given.
std::string HistoryBlock(const std::vector<HistoryEntry>& entries);

// The entries of the first block in `page`, in their order; at most the
// last kMaxHistoryEntries of them.
// A line that is not a whole entry of this format (cut, edited, too long, a
// reply without the layout, a time out of the plausible window) is left
// out and the rest kept; a block of another format version gives none, as
// does a page without a block.
std::vector<HistoryEntry> ReadHistoryBlock(std::string_view page);

// The time of the newest entry when it is more than kClockSlackSeconds
// after `now`: then the clock that gave `now` seems to be behind.
std::optional<int64_t> NewestAfter(const std::vector<HistoryEntry>& entries, int64_t now);

// True when the first block in `page` is of a format newer than this
// program's.
bool HoldsNewerHistory(std::string_view page);

// Keeps the last kMaxHistoryEntries.
void CapHistory(std::vector<HistoryEntry>& entries);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_PAGE_HISTORY_H_
