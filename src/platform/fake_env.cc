/*
 * Keeps a whole platform in memory: paths are exact keys in maps and sets, and public fields
 * switch faults on and record effects. The Env calls that take a path report it to Expect first,
 * then check the fault sets, then the stored files and directories. Saves, locks and new
 * directories need a parent already in `directories`. Locks point back into the FakeEnv that gave
 * them, so it must outlive them. Lock expiry is measured on the same fake clock that Sleep moves.
 */
#include "platform/fake_env.h"

#include <algorithm>

#include "platform/text.h"

namespace lw {
namespace {

// Cyrillic А..я sit at C0..FF in 1251; in 866 А..п at 80..AF, р..я at E0..EF.
char Cp1251Byte(char16_t c) {
  if (c < 0x80) return static_cast<char>(c);
  // One unbroken run: 0x0410 gives C0 and 0x044F gives C0 + 3F = FF. The letters 0x0401 and 0x0451
  // lie outside it and need their own lines.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  if (c == 0x0401) return static_cast<char>(0xA8);
  if (c == 0x0451) return static_cast<char>(0xB8);
  return '?';
}

char Cp866Byte(char16_t c) {
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0x0410 && c <= 0x043F) return static_cast<char>(0x80 + (c - 0x0410));
  // The second run starts afresh at E0: 0x043F still gives AF above, while 0x0440 gives E0, not
  // B0.
  if (c >= 0x0440 && c <= 0x044F) return static_cast<char>(0xE0 + (c - 0x0440));
  return '?';
}

// Lets go of its lock file in the fake when destroyed.
class FakeLock final : public FileLock {
 public:
  // The set holds a path once, so two locks on one path would both end with the first; TryLockFile
  // checks the set before making one.
  FakeLock(std::set<std::u16string>& held, std::u16string path)
      : held_(held), path_(std::move(path)) {
    held_.insert(path_);
  }
  ~FakeLock() override { held_.erase(path_); }

 private:
  std::set<std::u16string>& held_;
  std::u16string path_;
};

}  // namespace

std::string FakeCp1251(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(Cp1251Byte(c));
  return out;
}

FakeEnv::FakeEnv() {
  program_dir_ = std::u16string(1, kPathSeparator) + u"prog" + kPathSeparator;
  // Stored without the closing separator, since ParentOf returns parents in that form; otherwise
  // no save in the program directory would find its parent.
  directories.insert(program_dir_.substr(0, program_dir_.size() - 1));
}

bool FakeEnv::WriteStandardOutput(const std::string& bytes) {
  if (refuse_output) return false;
  output += bytes;
  output_writes.push_back(bytes);
  return true;
}

std::string FakeEnv::EncodeAnsi(const std::u16string& text) {
  return ansi_utf8 ? ToUtf8(text) : FakeCp1251(text);
}

std::u16string FakeEnv::DecodeAnsi(const std::string& bytes) {
  if (ansi_utf8) return FromUtf8(bytes);
  std::u16string out;
  // Unsigned matters: where char is signed, byte C0 would be negative and pass as ASCII.
  for (unsigned char b : bytes) {
    if (b < 0x80)
      out.push_back(b);
    else if (b >= 0xC0)
      out.push_back(static_cast<char16_t>(0x0410 + (b - 0xC0)));
    else if (b == 0xA8)
      out.push_back(0x0401);
    else if (b == 0xB8)
      out.push_back(0x0451);
    else
      out.push_back(u'?');
  }
  return out;
}

std::string FakeEnv::EncodeConsole(const std::u16string& text) {
  if (ansi_utf8) return ToUtf8(text);
  std::string out;
  for (char16_t c : text) out.push_back(Cp866Byte(c));
  return out;
}

std::optional<std::string> FakeEnv::ReadWholeFile(const std::u16string& path) {
  // A held or unreadable file looks the same to the caller as a missing one. Expect is not called
  // here, so a test's own direct reads are not recorded as unexpected.
  if (held_files.count(path) || unreadable_files.count(path)) return std::nullopt;
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::optional<Env::FileEnds> FakeEnv::ReadFileEnds(const std::u16string& path, size_t head_bytes,
                                                   uint64_t tail_bytes) {
  Expect(u"ReadFileEnds", path);
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  // Cut to the file's size, or the subtraction below would wrap: for 10 bytes and a tail of 20 the
  // tail is all 10. The head needs no such cut, because substr stops at the end. Head and tail may
  // overlap.
  const size_t tail = static_cast<size_t>(std::min<uint64_t>(tail_bytes, bytes->size()));
  return FileEnds{bytes->size(), bytes->substr(0, head_bytes), bytes->substr(bytes->size() - tail)};
}

bool FakeEnv::ReplaceFileContent(const std::u16string& path, const std::string& bytes) {
  Expect(u"ReplaceFileContent", path);
  // Counted before the checks, so failed saves count too.
  ++replace_calls;
  if (held_files.count(path) || unsavable_files.count(path) || directories.count(path))
    return false;
  if (!directories.count(ParentOf(path))) return false;
  files[path] = bytes;
  readers.erase(path);
  return true;
}

bool FakeEnv::ReplaceReadableFileContent(const std::u16string& path, const std::string& bytes,
                                         const std::u16string& reader_sid) {
  if (!ReplaceFileContent(path, bytes)) return false;
  // Must follow the save, which erases the path's earlier reader.
  readers[path] = reader_sid;
  return true;
}

LockAttempt FakeEnv::TryLockFile(const std::u16string& path) {
  Expect(u"TryLockFile", path);
  ++lock_tries;
  // Expect was given the plain path, but both lock sets are keyed by the name with ".lock".
  const std::u16string lock_path = path + u".lock";
  LockAttempt attempt;
  if (!directories.count(ParentOf(lock_path)) || directories.count(lock_path)) return attempt;
  const auto elsewhere = locks_held_elsewhere.find(lock_path);
  if (locks_held.count(lock_path) ||
      (elsewhere != locks_held_elsewhere.end() && clock_ms < elsewhere->second)) {
    attempt.state = LockAttempt::kBusy;
    return attempt;
  }
  attempt.state = LockAttempt::kTaken;
  attempt.lock = std::make_unique<FakeLock>(locks_held, lock_path);
  return attempt;
}

std::optional<int64_t> FakeEnv::FindEntrySize(const std::u16string& path) {
  Expect(u"FindEntrySize", path);
  if (directories.count(path)) return 0;
  auto it = files.find(path);
  if (it == files.end()) return std::nullopt;
  return static_cast<int64_t>(it->second.size());
}

bool FakeEnv::IsDirectory(const std::u16string& path) {
  Expect(u"IsDirectory", path);
  return directories.count(path) > 0;
}

bool FakeEnv::MakeDirectory(const std::u16string& path) {
  Expect(u"MakeDirectory", path);
  if (directories.count(path) || files.count(path)) return false;
  const std::u16string parent = ParentOf(path);
  if (!directories.count(parent) || unwritable_dirs.count(parent)) return false;
  directories.insert(path);
  return true;
}

// The civil date of a day count from 1970-01-01, proleptic Gregorian.
LocalTime FakeEnv::LocalTimeAt(int64_t unix_seconds) {
  const int64_t t = unix_seconds + local_offset_seconds;
  int64_t days = t / 86400;
  int64_t rest = t % 86400;
  // Division rounds towards zero, so a time before 1970 leaves a negative rest: -1 becomes day -1,
  // second 86399.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Counts days from 1 March of year 0 instead. With years starting in March, the leap day comes
  // last and shifts no other month.
  days += 719468;
  // An era is 400 years, 146097 days; the adjustment makes negative counts round down.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0. For 1364979907 with no offset, day_of_era is 4781, year_of_era
  // 13 and day_of_year 33, so m is 1 and day 33 - 31 + 1 = 3: 3 April 2013.
  const int64_t m = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * m + 2) / 5 + 1);
  const int month = static_cast<int>(m < 10 ? m + 3 : m - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return LocalTime{year,
                   month,
                   day,
                   static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60),
                   0};
}

std::u16string FakeEnv::RawErrorText(uint32_t code) {
  return u"Error " + DecimalText(code) + u".\r\n";
}

void FakeEnv::Expect(std::u16string_view call, const std::u16string& path) {
  // Only records; the call itself goes on as usual.
  if (expected_paths && !expected_paths->count(path))
    unexpected.push_back(std::u16string(call) + u" " + path);
}

// The error codes Windows gives: a shutdown already pending, none to cancel.
constexpr uint32_t kShutdownInProgress = 1115;
constexpr uint32_t kNoShutdownInProgress = 1116;

PowerOffOutcome FakeEnv::SchedulePowerOff(uint32_t seconds, const std::u16string& message) {
  if (!power_off_available) return {PowerOffOutcome::kUnsupported, 0};
  if (power_off_error != 0) return {PowerOffOutcome::kFailed, power_off_error};
  // A second schedule is refused even when the pending one is ours. Refused schedules are not
  // recorded, so the seconds and messages lists stay in step.
  if (pending_shutdown != Shutdown::kNone)
    return {PowerOffOutcome::kOtherPending, kShutdownInProgress};
  pending_shutdown = Shutdown::kOurs;
  power_off_seconds.push_back(seconds);
  power_off_messages.push_back(message);
  return {PowerOffOutcome::kDone, 0};
}

PowerOffOutcome FakeEnv::CancelPowerOff() {
  if (!power_off_available) return {PowerOffOutcome::kUnsupported, 0};
  if (power_off_error != 0) return {PowerOffOutcome::kFailed, power_off_error};
  if (pending_shutdown == Shutdown::kNone)
    return {PowerOffOutcome::kNonePending, kNoShutdownInProgress};
  // Noted before the reset, which loses whose shutdown it was.
  shutdowns_cancelled.push_back(pending_shutdown);
  pending_shutdown = Shutdown::kNone;
  return {PowerOffOutcome::kDone, 0};
}

std::u16string FakeEnv::ParentOf(const std::u16string& path) const {
  const size_t cut = path.find_last_of(kPathSeparator);
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

}  // namespace lw
