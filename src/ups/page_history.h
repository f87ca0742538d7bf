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
// port name and the 47 characters of the last accepted status reply.
#ifndef LINEWATCHER_UPS_PAGE_HISTORY_H_
#define LINEWATCHER_UPS_PAGE_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

struct HistoryEntry {
  int64_t unix_seconds = 0;   // when the reply came, or when the run found no UPS
  std::u16string port_name;   // as the log names it; empty when no UPS answered
  std::u16string reply;       // 47 characters of the reply's layout; empty: no UPS

  bool answered() const { return !reply.empty(); }
  bool operator==(const HistoryEntry& other) const {
    return unix_seconds == other.unix_seconds && port_name == other.port_name &&
           reply == other.reply;
  }
};

// A week of runs, one every five minutes.
inline constexpr size_t kMaxHistoryEntries = 2016;
inline constexpr char kHistoryBlockStart[] = "<!--linewatcher-history ";
inline constexpr int kHistoryFormat = 1;
// A line longer than this is no entry of ours, whatever it holds.
inline constexpr size_t kLongestHistoryLine = 1024;

// The block for `entries`, which stay in the order given.
std::string HistoryBlock(const std::vector<HistoryEntry>& entries);

// The entries of the first block in `page`, in their order; at most the
// last kMaxHistoryEntries of them. A line that is not a whole entry of
// this format (cut, edited, too long, a reply without the layout) is left
// out and the rest kept; a block of another format version gives none, as
// does a page without a block.
std::vector<HistoryEntry> ReadHistoryBlock(std::string_view page);

// Keeps the last kMaxHistoryEntries.
void CapHistory(std::vector<HistoryEntry>& entries);

}  // namespace lw

#endif  // LINEWATCHER_UPS_PAGE_HISTORY_H_
