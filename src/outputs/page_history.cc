/*
 * Writes history entries as lines inside an HTML comment and reads them back from a page that may
 * have been cut or edited. HistoryBlock encodes through AppendEncoded. ReadHistoryBlock finds the
 * block with BlockOf, checks the version line, then hands each complete line to ParseEntry and
 * drops those that fail. Writer and reader share Plain, so both agree on which characters may
 * stand raw.
 */
#include "outputs/page_history.h"

#include <algorithm>
#include <optional>

#include "platform/text.h"
#include "ups/status_reply.h"

namespace lw {
namespace {

const char kHex[] = "0123456789ABCDEF";

// Bytes that stand for themselves in a field: none of them can form "-->",
// "<" or a blank.
bool Plain(char c) {
  // "-" is missing because two of them could end the comment, and "%" because it starts an escape.
  // Decoded refuses raw characters outside this set, so narrowing it makes blocks already written
  // unreadable.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == ':' || c == '/' || c == '\\' || c == '(' || c == ')' || c == ',' ||
         c == '=';
}

void AppendEncoded(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    if (Plain(c)) {
      out.push_back(c);
    } else {
      // Through unsigned char, since a negative char would give a negative index into kHex.
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Decoded(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (Plain(field[i])) {
      out.push_back(field[i]);
      continue;
    }
    // An escape needs three characters, the "%" and two digits, so the reads below stay inside the
    // field.
    if (field[i] != '%' || field.size() - i < 3) return std::nullopt;
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::optional<int64_t> Seconds(std::string_view field) {
  const bool negative = !field.empty() && field.front() == '-';
  if (negative) field.remove_prefix(1);
  // Eighteen digits stay below 10^18 and fit in int64_t, so the loop below cannot overflow.
  if (field.empty() || field.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// A line of the block without the CR that an editor may have saved before
// its line feed.
std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// One line of the block, without its line feed.
std::optional<HistoryEntry> ParseEntry(std::string_view line) {
  std::string_view fields[3];
  size_t count = 0;
  for (size_t begin = 0;;) {
    const size_t blank = line.find(' ', begin);
    // Checked before the store, so a fourth field cannot be written past the array. A blank at the
    // end of a line counts as the start of an empty field: "100 " has two fields and is refused.
    if (count == 3) return std::nullopt;
    fields[count++] = line.substr(begin, blank == std::string_view::npos ? blank : blank - begin);
    if (blank == std::string_view::npos) break;
    begin = blank + 1;
  }
  HistoryEntry entry;
  const std::optional<int64_t> seconds = Seconds(fields[0]);
  if (!seconds || *seconds < kEarliestHistoryTime || *seconds > kLatestHistoryTime)
    return std::nullopt;
  entry.unix_seconds = *seconds;
  // A time alone is a run that no UPS answered.
  if (count == 1) return entry;
  if (count != 3) return std::nullopt;
  const std::optional<std::string> port = Decoded(fields[1]);
  const std::optional<std::string> reply = Decoded(fields[2]);
  // The size is compared after decoding, so "%20" counts as one character.
  if (!port || !reply || port->empty() || reply->size() != kStatusReplyLength) return std::nullopt;
  entry.port_name = FromUtf8(*port, Utf8Mode::kName);
  // Without unsigned char, a byte such as 0x80 could widen to 0xFF80 and not come back as it was
  // written.
  for (char c : *reply) entry.reply.push_back(static_cast<unsigned char>(c));
  if (!HasStatusReplyLayout(entry.reply)) return std::nullopt;
  return entry;
}

// The first block in `page` after its start mark: up to the first "-->",
// as a browser reads the comment, or to the end of a page cut before it.
// Empty when there is none.
std::string_view BlockOf(std::string_view page) {
  const size_t start = page.find(kHistoryBlockStart);
  if (start == std::string_view::npos) return {};
  const std::string_view block = page.substr(start + std::string_view(kHistoryBlockStart).size());
  // When "-->" is not found, find gives npos and substr takes all the rest.
  return block.substr(0, block.find("-->"));
}

}  // namespace

std::string HistoryBlock(const std::vector<HistoryEntry>& entries) {
  std::string out = kHistoryBlockStart + std::to_string(kHistoryFormat) + "\n";
  // An estimate that only saves reallocations; longer lines still fit.
  out.reserve(out.size() + entries.size() * 96);
  for (const HistoryEntry& entry : entries) {
    out += std::to_string(entry.unix_seconds);
    if (entry.answered()) {
      out.push_back(' ');
      AppendEncoded(out, ToUtf8(entry.port_name, Utf8Mode::kName));
      out.push_back(' ');
      std::string reply;
      // One byte is written per character, its low eight bits, so characters up to 0xFF survive
      // the round trip. The cut to kStatusReplyLength matches the exact size that ParseEntry asks
      // for.
      for (char16_t c : std::u16string_view(entry.reply).substr(0, kStatusReplyLength))
        reply.push_back(static_cast<char>(c));
      AppendEncoded(out, reply);
    }
    out.push_back('\n');
  }
  return out + "-->";
}

std::vector<HistoryEntry> ReadHistoryBlock(std::string_view page) {
  std::vector<HistoryEntry> entries;
  const std::string_view block = BlockOf(page);
  const size_t version_end = block.find('\n');
  // A block cut within its version line has no line feed and gives no entries, as "1" might be the
  // start of a longer number.
  if (version_end == std::string_view::npos) return entries;
  if (WithoutCr(block.substr(0, version_end)) != std::to_string(kHistoryFormat)) return entries;
  // Only lines that end with their line feed are whole.
  for (size_t begin = version_end + 1;;) {
    const size_t end = block.find('\n', begin);
    if (end == std::string_view::npos) break;
    const std::string_view line = WithoutCr(block.substr(begin, end - begin));
    if (line.size() <= kLongestHistoryLine) {
      // Trimming only at 4032 entries, back to 2016, bounds the memory without moving the vector's
      // contents for each further line.
      if (std::optional<HistoryEntry> entry = ParseEntry(line)) {
        entries.push_back(std::move(*entry));
        // A page edited to hold far more than a week stays within bounds.
        if (entries.size() >= 2 * kMaxHistoryEntries) CapHistory(entries);
      }
    }
    begin = end + 1;
  }
  CapHistory(entries);
  return entries;
}

bool HoldsNewerHistory(std::string_view page) {
  const std::string_view block = BlockOf(page);
  std::string_view version = block.substr(0, block.find_first_of(" \r\n"));
  if (version.empty() || version.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  // Leading zeros would spoil the comparison by length: "01" becomes "1". For "0" the search gives
  // npos, min turns that into the full size, and the version ends up empty, hence not newer.
  version.remove_prefix(std::min(version.find_first_not_of('0'), version.size()));
  // As text, so that no number is too long to compare.
  const std::string ours = std::to_string(kHistoryFormat);
  // Without leading zeros the longer number is the greater, and at equal length text order is
  // number order.
  return version.size() > ours.size() || (version.size() == ours.size() && version > ours);
}

std::optional<int64_t> NewestAfter(const std::vector<HistoryEntry>& entries, int64_t now) {
  // Entries are not sorted by time, so the whole list is searched.
  std::optional<int64_t> newest;
  for (const HistoryEntry& entry : entries)
    if (entry.unix_seconds > now + kClockSlackSeconds && (!newest || entry.unix_seconds > *newest))
      newest = entry.unix_seconds;
  return newest;
}

void CapHistory(std::vector<HistoryEntry>& entries) {
  // The cut goes by position and not by time, so entries must be in the order in which they should
  // age out.
  if (entries.size() > kMaxHistoryEntries)
    entries.erase(entries.begin(), entries.end() - kMaxHistoryEntries);
}

}  // namespace lw
