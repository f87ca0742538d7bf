// Env for Linux and other POSIX systems.
//
// The locale's codeset stands for both the Windows ANSI and the console
// code page; plain ASCII (the C locale) counts as UTF-8 since the messages
// are Russian. Files are replaced by rename, so the directory, not a lock
// or the permissions of the old file, decides whether a save succeeds; the
// one lock is the run lock beside the log (flock).
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/env.h"
#include "platform/fd.h"
#include "platform/files_posix.h"
#include "platform/io_posix.h"
#include "platform/locale_codec.h"
#include "platform/power_off.h"
#include "platform/process.h"
#include "platform/program_file_posix.h"
#include "platform/system_log.h"
#include "platform/text.h"
#include "platform/time_separator.h"

namespace lw {
namespace {

// The local time of `t`, with `millisecond`; all zeros where the C library
// cannot give one.
LocalTime LocalTimeOf(time_t t, int millisecond) {
  tm local;
  if (!localtime_r(&t, &local)) return LocalTime{};
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min,         local.tm_sec,     millisecond};
}

// Blocks of a MiB or more (a long log's lines, the bytes of a save) go back
// to the system when freed. Left to itself, glibc raises that threshold
// after the first such block is freed, and a freed block of several MiB
// then stays in the process while the next is made beside it.
void ReturnLargeBlocks() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

class PosixEnv final : public Env {
 public:
  PosixEnv() : separator_(ReadTimeSeparator()) { ReturnLargeBlocks(); }

  // argv exactly as main received it.
  CommandLine ReadCommandLine() override {
    CommandLine line;
    for (const std::string& argument : MainArguments())
      line.argv.push_back(codec_.DecodeName(argument));
    return line;
  }

  OutputKind StandardOutputKind() override {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) return OutputKind::kNotOpen;
    return isatty(STDOUT_FILENO) ? OutputKind::kTerminal : OutputKind::kOther;
  }

  bool WriteStandardOutput(const std::string& bytes) override {
    return WriteAll(STDOUT_FILENO, bytes);
  }

  std::string EncodeAnsi(const std::u16string& text) override { return codec_.Encode(text); }
  std::u16string DecodeAnsi(const std::string& bytes) override { return codec_.Decode(bytes); }
  std::string EncodeConsole(const std::u16string& text) override { return codec_.Encode(text); }
  bool AnsiIsUtf8() override { return codec_.utf8(); }
  bool ConsoleIsUtf8() override { return codec_.utf8(); }

  std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head_bytes,
                                       uint64_t tail_bytes) override {
    const std::optional<std::string> target = posix_files::TrustedTarget(Native(path));
    if (!target) return std::nullopt;
    // No lock is taken or honoured: saves replace the file whole, so what
    // is read is one save's content, and no one else's lock stops a load.
    const Fd fd = posix_files::OpenRegularFile(*target);
    if (!fd.valid()) return std::nullopt;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return std::nullopt;
    FileEnds ends;
    ends.size = static_cast<uint64_t>(st.st_size);
    const uint64_t tail = std::min(tail_bytes, ends.size);
    if (!ReadAt(fd.get(), 0, std::min<uint64_t>(head_bytes, ends.size), ends.head) ||
        !ReadAt(fd.get(), ends.size - tail, tail, ends.tail))
      return std::nullopt;
    return ends;
  }

  bool ReplaceFileContent(const std::u16string& path, const std::string& bytes) override {
    return posix_files::ReplaceFile(Native(path), bytes);
  }

  LockAttempt TryLockFile(const std::u16string& path) override {
    const std::optional<std::string> target = posix_files::TrustedTarget(Native(path));
    return target ? posix_files::LockFile(*target + ".lock") : LockAttempt{};
  }

  std::optional<int64_t> FindEntrySize(const std::u16string& path) override {
    return posix_files::EntrySize(Native(path));
  }

  bool IsDirectory(const std::u16string& path) override {
    return posix_files::IsDirectory(Native(path));
  }

  bool MakeDirectory(const std::u16string& path) override {
    return mkdir(Native(path).c_str(), 0755) == 0;
  }

  // Found once: every file path is built from it, and the files of one run
  // stay in one place even if the program is moved while it runs. Without
  // /proc, argv[0] tells where the program is; failing that, the working
  // directory stands for it.
  std::u16string ProgramDirectory() override {
    if (program_directory_.empty()) {
      char buffer[4096];
      const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
      std::optional<std::string> path;
      if (n > 0) {
        path.emplace(buffer, static_cast<size_t>(n));
      } else if (!MainArguments().empty()) {
        path = FindProgramFile(MainArguments()[0], getenv("PATH"));
      }
      program_directory_ = path ? codec_.DecodeName(path->substr(0, path->rfind('/') + 1)) : u"./";
    }
    return program_directory_;
  }

  LocalTime Now() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return LocalTimeOf(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
  }

  LocalTime LocalTimeAt(int64_t unix_seconds) override {
    return LocalTimeOf(static_cast<time_t>(unix_seconds), 0);
  }

  int64_t UnixSeconds() override { return static_cast<int64_t>(time(nullptr)); }

  char16_t TimeSeparator() override { return separator_; }

  void Sleep(uint32_t milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  uint64_t MonotonicMilliseconds() override { return static_cast<uint64_t>(MonotonicMs()); }

  uint32_t LastErrorCode() override { return static_cast<uint32_t>(errno); }

  std::u16string RawErrorText(uint32_t code) override {
    char buffer[256];
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return text ? codec_.Decode(text) : std::u16string();
  }

  // syslog: system_log_posix.cc.
  bool ReportSystemEvent(const SystemEvent& event) override { return ReportToSystemLog(event); }

  // None here: power_off_posix.cc.
  bool PowerOffAvailable() override { return lw::PowerOffAvailable(); }
  PowerOffOutcome SchedulePowerOff(uint32_t seconds, const std::u16string& message) override {
    return SchedulePowerOffNow(seconds, message);
  }
  PowerOffOutcome CancelPowerOff() override { return CancelPendingPowerOff(); }

 private:
  std::string Native(const std::u16string& path) const { return codec_.EncodeName(path); }

  static bool ReadAt(int fd, uint64_t offset, uint64_t length, std::string& out) {
    out.assign(length, '\0');
    size_t done = 0;
    while (done < length) {
      const ssize_t n =
          pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The separator of the locale's time format, taken as one character of
  // its codeset.
  char16_t ReadTimeSeparator() const {
    const char* format = nl_langinfo(T_FMT);
    return TimeSeparatorFromFormat(codec_.Decode(format ? format : ""));
  }

  const LocaleCodec& codec_ = UserLocaleCodec();
  char16_t separator_;
  std::u16string program_directory_;
};

}  // namespace

Env& SystemEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace lw
