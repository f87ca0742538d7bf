/*
 * Turns the state record into text and back, and finds and reads its file. The form is a fixed
 * first line, then at most one "power_off" and one "reported" line, with words parted by single
 * blanks. The parser takes a record whole or not at all: one bad line discards the good ones too.
 */
#include "outputs/state_record.h"

#include <charconv>
#include <vector>

#include "outputs/run_events.h"
#include "platform/text.h"

namespace lw {
namespace {

constexpr std::string_view kFirstLine = "linewatcher state 1";
// Names are looked up only among these, so a state left out here would be written but rejected on
// reading.
constexpr UpsState kStates[] = {UpsState::kFailed, UpsState::kBatteryLow, UpsState::kOnBattery,
                                UpsState::kMains, UpsState::kNoAnswer};

// Keeps empty parts and returns at least one, so callers may read part 0 unchecked, and a double
// blank adds a word and fails the word count.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t cut = text.find(at, from);
    parts.push_back(text.substr(from, cut - from));
    if (cut == std::string_view::npos) return parts;
    from = cut + 1;
  }
}

// Digits only, as the record writes a time: no sign, no blank.
std::optional<int64_t> TimeOf(std::string_view text) {
  int64_t value = 0;
  // Eighteen digits always fit int64_t, whose largest value has nineteen, so from_chars cannot
  // overflow here and its result goes unchecked.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != text.npos)
    return std::nullopt;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::optional<UpsState> StateNamed(std::string_view name) {
  for (UpsState state : kStates)
    if (ToUtf8(StateEventName(state)) == name) return state;
  return std::nullopt;
}

}  // namespace

std::string StateRecordText(const StateRecord& record) {
  std::string text(kFirstLine);
  text += '\n';
  if (record.power_off_at) text += "power_off " + std::to_string(*record.power_off_at) + "\n";
  if (record.reported)
    text += "reported " + ToUtf8(StateEventName(record.reported->state)) + " " +
            std::to_string(record.reported->at) + "\n";
  return text;
}

std::optional<StateRecord> ParseStateRecord(std::string_view bytes) {
  // A missing final line end marks a record that was cut short.
  if (bytes.size() > kMaxStateRecordBytes || bytes.empty() || bytes.back() != '\n')
    return std::nullopt;
  const std::vector<std::string_view> lines = Split(bytes.substr(0, bytes.size() - 1), '\n');
  if (lines[0] != kFirstLine) return std::nullopt;
  StateRecord record;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> words = Split(lines[i], ' ');
    // A second line of the same kind fails the last test here and falls through to the rejection
    // below.
    if (words[0] == "power_off" && words.size() == 2 && !record.power_off_at) {
      record.power_off_at = TimeOf(words[1]);
      if (!record.power_off_at) return std::nullopt;
    } else if (words[0] == "reported" && words.size() == 3 && !record.reported) {
      const std::optional<UpsState> state = StateNamed(words[1]);
      const std::optional<int64_t> at = TimeOf(words[2]);
      if (!state || !at) return std::nullopt;
      record.reported = StateRecord::Reported{*state, *at};
    } else {
      return std::nullopt;
    }
  }
  return record;
}

std::u16string StateRecordPath(Env& env, const LogFiles& files) {
  const std::u16string name =
      files.log_file_name.empty() ? std::u16string(u"linewatcher") : files.log_file_name;
  return RunFilePath(env, files, name + u".state");
}

std::optional<StateRecord> LoadStateRecord(Env& env, const std::u16string& path) {
  const std::optional<Env::FileEnds> file = env.ReadFileEnds(path, kMaxStateRecordBytes + 1, 0);
  if (!file || file->size > kMaxStateRecordBytes) return std::nullopt;
  return ParseStateRecord(file->head);
}

bool StateRecordUnreadable(Env& env, const std::u16string& path) {
  // Asks for no bytes, only whether the file can be read. A damaged record can be, so the answer
  // for it is false and a later save may replace it.
  return !env.ReadFileEnds(path, 0, 0) && env.FindEntrySize(path).has_value();
}

}  // namespace lw
