// An Env for tests: files, directories, clock, console and errors held in
// memory, every effect recorded, every fault switchable. EnvWrapper instead
// forwards to a real Env so a test can change one call.
#ifndef LINEWATCHER_PLATFORM_FAKE_ENV_H_
#define LINEWATCHER_PLATFORM_FAKE_ENV_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"

namespace lw {

class FakeEnv : public Env {
 public:
  FakeEnv();

  // Test settings.
  CommandLine command_line;
  OutputKind output_kind = OutputKind::kOther;
  bool refuse_output = false;
  // false: the Ansi code page is a small Windows-1251 and the console one a
  // small 866 (Cyrillic and ASCII; anything else becomes '?').
  bool ansi_utf8 = false;
  LocalTime now{2013, 4, 3, 9, 5, 7, 42};
  int64_t unix_seconds = 1364979907;  // the same moment, read as UTC
  // LocalTimeAt: the Unix time's UTC date and time moved on by this.
  int64_t local_offset_seconds = 0;
  char16_t time_separator = u':';
  uint32_t last_error = 0;
  uint64_t clock_ms = 0;
  std::set<std::u16string> held_files;        // held by another process
  std::set<std::u16string> unreadable_files;  // reads fail, saves succeed
  std::set<std::u16string> unsavable_files;   // reads succeed, saves fail
  std::set<std::u16string> unwritable_dirs;   // MakeDirectory fails inside
  // Lock files that another process holds, each until the fake clock
  // reaches the time given (UINT64_MAX: for ever).
  std::map<std::u16string, uint64_t> locks_held_elsewhere;

  // What happened.
  std::string output;                      // every byte handed to stdout
  std::vector<std::string> output_writes;  // each hand-over
  std::vector<uint32_t> sleeps;
  std::map<std::u16string, std::string> files;
  std::set<std::u16string> directories;
  int replace_calls = 0;
  std::map<std::u16string, std::u16string> readers;  // file: the SID its last save granted
  std::set<std::u16string> locks_held;               // lock files this process holds now
  int lock_tries = 0;

  // Strict about files when a test sets this: the only paths its code may
  // read, size, save, lock or make. A call on any other path is recorded
  // in `unexpected` ("ReplaceFileContent /prog/ups.txt"), which such a
  // test expects to stay empty.
  std::optional<std::set<std::u16string>> expected_paths;
  std::vector<std::u16string> unexpected;

  std::u16string Path(const std::u16string& relative) const { return program_dir_ + relative; }

  CommandLine ReadCommandLine() override { return command_line; }
  OutputKind StandardOutputKind() override { return output_kind; }
  bool WriteStandardOutput(const std::string& bytes) override;
  std::string EncodeAnsi(const std::u16string& text) override;
  std::u16string DecodeAnsi(const std::string& bytes) override;
  std::string EncodeConsole(const std::u16string& text) override;
  bool AnsiIsUtf8() override { return ansi_utf8; }
  bool ConsoleIsUtf8() override { return ansi_utf8; }  // else code page 866
  std::optional<std::string> ReadWholeFile(const std::u16string& path);
  std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head_bytes,
                                       uint64_t tail_bytes) override;
  bool ReplaceFileContent(const std::u16string& path, const std::string& bytes) override;
  // Also notes the reader granted, in `readers` (cleared by a plain save).
  bool ReplaceReadableFileContent(const std::u16string& path, const std::string& bytes,
                                  const std::u16string& reader_sid) override;
  LockAttempt TryLockFile(const std::u16string& path) override;
  std::optional<int64_t> FindEntrySize(const std::u16string& path) override;
  bool IsDirectory(const std::u16string& path) override;
  bool MakeDirectory(const std::u16string& path) override;
  std::u16string ProgramDirectory() override { return program_dir_; }
  LocalTime Now() override { return now; }
  LocalTime LocalTimeAt(int64_t unix_seconds) override;
  int64_t UnixSeconds() override { return unix_seconds; }
  char16_t TimeSeparator() override { return time_separator; }
  // Sleeping moves the fake clock on.
  void Sleep(uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    clock_ms += milliseconds;
  }
  uint64_t MonotonicMilliseconds() override { return clock_ms; }
  uint32_t LastErrorCode() override { return last_error; }
  std::u16string RawErrorText(uint32_t code) override;

  // The system's log: every event that reached it; none reach it while
  // it is refused.
  std::vector<SystemEvent> system_events;
  bool refuse_system_events = false;
  int system_event_tries = 0;
  bool ReportSystemEvent(const SystemEvent& event) override {
    ++system_event_tries;
    if (refuse_system_events) return false;
    system_events.push_back(event);
    return true;
  }

  // Power-off: the shutdown pending now and who asked for it; a cancel
  // stops whichever is pending, as Windows does.
  enum class Shutdown { kNone, kOurs, kSomeoneElses };
  Shutdown pending_shutdown = Shutdown::kNone;
  bool power_off_available = true;
  uint32_t power_off_error = 0;                    // not 0: every schedule and cancel fails so
  std::vector<uint32_t> power_off_seconds;         // each schedule asked for
  std::vector<std::u16string> power_off_messages;  // and its message
  std::vector<Shutdown> shutdowns_cancelled;       // what each cancel stopped
  bool PowerOffAvailable() override { return power_off_available; }
  PowerOffOutcome SchedulePowerOff(uint32_t seconds, const std::u16string& message) override;
  PowerOffOutcome CancelPowerOff() override;

 private:
  std::u16string ParentOf(const std::u16string& path) const;
  void Expect(std::u16string_view call, const std::u16string& path);
  std::u16string program_dir_;
};

// Forwards every call to another Env.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  CommandLine ReadCommandLine() override { return target_.ReadCommandLine(); }
  OutputKind StandardOutputKind() override { return target_.StandardOutputKind(); }
  bool WriteStandardOutput(const std::string& b) override { return target_.WriteStandardOutput(b); }
  std::string EncodeAnsi(const std::u16string& t) override { return target_.EncodeAnsi(t); }
  std::u16string DecodeAnsi(const std::string& b) override { return target_.DecodeAnsi(b); }
  std::string EncodeConsole(const std::u16string& t) override { return target_.EncodeConsole(t); }
  bool AnsiIsUtf8() override { return target_.AnsiIsUtf8(); }
  bool ConsoleIsUtf8() override { return target_.ConsoleIsUtf8(); }
  std::optional<FileEnds> ReadFileEnds(const std::u16string& p, size_t h, uint64_t t) override {
    return target_.ReadFileEnds(p, h, t);
  }
  bool ReplaceFileContent(const std::u16string& p, const std::string& b) override {
    return target_.ReplaceFileContent(p, b);
  }
  bool ReplaceReadableFileContent(const std::u16string& p, const std::string& b,
                                  const std::u16string& r) override {
    return target_.ReplaceReadableFileContent(p, b, r);
  }
  LockAttempt TryLockFile(const std::u16string& p) override { return target_.TryLockFile(p); }
  std::optional<int64_t> FindEntrySize(const std::u16string& p) override {
    return target_.FindEntrySize(p);
  }
  bool IsDirectory(const std::u16string& p) override { return target_.IsDirectory(p); }
  bool MakeDirectory(const std::u16string& p) override { return target_.MakeDirectory(p); }
  std::u16string ProgramDirectory() override { return target_.ProgramDirectory(); }
  LocalTime Now() override { return target_.Now(); }
  LocalTime LocalTimeAt(int64_t s) override { return target_.LocalTimeAt(s); }
  int64_t UnixSeconds() override { return target_.UnixSeconds(); }
  char16_t TimeSeparator() override { return target_.TimeSeparator(); }
  void Sleep(uint32_t ms) override { target_.Sleep(ms); }
  uint64_t MonotonicMilliseconds() override { return target_.MonotonicMilliseconds(); }
  uint32_t LastErrorCode() override { return target_.LastErrorCode(); }
  std::u16string RawErrorText(uint32_t code) override { return target_.RawErrorText(code); }
  bool ReportSystemEvent(const SystemEvent& e) override { return target_.ReportSystemEvent(e); }
  bool PowerOffAvailable() override { return target_.PowerOffAvailable(); }
  PowerOffOutcome SchedulePowerOff(uint32_t s, const std::u16string& m) override {
    return target_.SchedulePowerOff(s, m);
  }
  PowerOffOutcome CancelPowerOff() override { return target_.CancelPowerOff(); }

 private:
  Env& target_;
};

// The small Windows-1251 that FakeEnv uses, for building expected bytes.
std::string FakeCp1251(const std::u16string& text);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_FAKE_ENV_H_
