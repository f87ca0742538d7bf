// The one seam between linewatcher and the operating system.
//
// Everything the program needs of the OS for its console, files, clock,
// pauses, text encodings and errors goes through Env. One implementation
// per OS (env_win32.cc, env_posix.cc) is compiled in; tests swap in a fake
// or wrap the real one. Serial ports have their own thin layer in
// src/serial.
#ifndef LINEWATCHER_PLATFORM_ENV_H_
#define LINEWATCHER_PLATFORM_ENV_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/power_off.h"
#include "platform/system_event.h"

namespace lw {

// Local date and time, to the millisecond.
struct LocalTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int millisecond = 0;
};

// How standard output is attached.
enum class OutputKind {
  kTerminal,  // a terminal (POSIX) or any character device (Windows):
              // flushed at every line end, and no byte it could act on
              // comes from outside text (see log/console.h)
  kOther,     // a file or a pipe: flushed when full and at exit
  kNotOpen,   // unknown: every write fails
};

// A hold on a lock file; let go when destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

struct LockAttempt {
  enum State { kTaken, kBusy, kUnavailable };
  State state = kUnavailable;
  std::unique_ptr<FileLock> lock;  // set when taken
};

class Env {
 public:
  virtual ~Env() = default;

  // The command line as the system hands it over: Windows gives one text
  // (GetCommandLineW) that the program splits itself; POSIX gives argv,
  // already split, the program's own name first.
  struct CommandLine {
    bool is_text = false;
    std::u16string text;
    std::vector<std::u16string> argv;
  };
  virtual CommandLine ReadCommandLine() = 0;

  // Standard output. Kind is asked once, at the first write of the run.
  virtual OutputKind StandardOutputKind() = 0;
  // Hands bytes to standard output; false when the system refuses them.
  virtual bool WriteStandardOutput(const std::string& bytes) = 0;

  // Text conversions. "Ansi" is the system's default code page for files
  // and redirected output; "Console" is the console output code page.
  // Characters a code page cannot hold become what the system makes of
  // them (a close fit or its default character).
  virtual std::string EncodeAnsi(const std::u16string& text) = 0;
  virtual std::u16string DecodeAnsi(const std::string& bytes) = 0;
  virtual std::string EncodeConsole(const std::u16string& text) = 0;
  // True when the Ansi code page is UTF-8: files then carry EF BB BF.
  virtual bool AnsiIsUtf8() = 0;
  // True when the console code page is UTF-8: its bytes 0x80-0x9F then only
  // continue a character, and no terminal takes them for controls.
  virtual bool ConsoleIsUtf8() = 0;

  // Files. Paths are absolute texts built from ProgramDirectory().
  // ReadFileEnds: the first `head_bytes` and the last `tail_bytes` of a
  // file (each cut to the file's size) and its size; nothing when it
  // cannot be opened or read. Windows: another process holding it for
  // writing counts as that. POSIX: only a regular file is opened, and no
  // one's lock on it matters.
  struct FileEnds {
    uint64_t size = 0;
    std::string head;
    std::string tail;
  };
  virtual std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head_bytes,
                                               uint64_t tail_bytes) = 0;
  // ReplaceFileContent: makes `path` hold exactly `bytes`. Crash-safe: the old
  // content stays whole until the new content is on disk. Fails, leaving
  // the old file and no temporary of its own, when the target cannot be
  // replaced, is a directory, or its directory is missing, and when a
  // write fails (a full disk, the file-size limit). Windows: a file held
  // by another process or not writable cannot be replaced. POSIX: the
  // directory decides (the rename's answer); the old file is never opened,
  // so neither its permission bits nor anyone's lock on it stop the save,
  // and anything but a regular file at its name (a FIFO, a device) fails
  // the save and stays; the new file keeps the old one's permission bits
  // (0777 only). A file that is a link the system will not follow for this
  // run (POSIX: one owned by anyone but the running user or root) can be
  // neither read nor replaced.
  virtual bool ReplaceFileContent(const std::u16string& path, const std::string& bytes) = 0;
  // ReplaceReadableFileContent: the same, for a file made to be read by
  // people (the status page). Windows: a privileged run gives the new file
  // its own rights (see file_security_win32.h) and read access for
  // `reader_sid`, a SID in string form, whatever the old file had. POSIX:
  // ReplaceFileContent.
  virtual bool ReplaceReadableFileContent(const std::u16string& path, const std::string& bytes,
                                          const std::u16string& reader_sid) {
    return ReplaceFileContent(path, bytes);
  }
  // TryLockFile: an exclusive hold on the lock file that guards saves of
  // `path`: "<file>.lock" beside the file that ReplaceFileContent(path)
  // replaces, made when missing and left in place. Never waits: kBusy while
  // another process holds it; kUnavailable when it cannot be made or
  // opened, or what is at its name is no plain file (nothing there is
  // followed or waited on). POSIX: only the running user and root can hold
  // it. It is made 0600, and given to the directory's owner when root makes
  // it; one of the running user's or root's that others could open is made
  // anew; one that belongs to another user is not used (kUnavailable), but
  // a root run uses the directory owner's.
  virtual LockAttempt TryLockFile(const std::u16string& path) = 0;
  // Size of the first entry a search for `path` finds (a directory counts,
  // with size 0); nothing when none is found. POSIX: the name is looked at
  // without following it; a link is followed only as loads and saves
  // follow it, and anyone else's is sized as the link itself.
  virtual std::optional<int64_t> FindEntrySize(const std::u16string& path) = 0;
  virtual bool IsDirectory(const std::u16string& path) = 0;
  // Makes one directory whose parent exists.
  virtual bool MakeDirectory(const std::u16string& path) = 0;

  // Directory of the program's own executable, ending with the separator.
  virtual std::u16string ProgramDirectory() = 0;

  virtual LocalTime Now() = 0;
  // The local date and time of a Unix time (whole seconds, millisecond 0),
  // under the time zone rules of that moment.
  virtual LocalTime LocalTimeAt(int64_t unix_seconds) = 0;
  // Wall-clock time as whole seconds since 1970-01-01 00:00 UTC.
  virtual int64_t UnixSeconds() = 0;
  // The regional time separator, read once at start; ':' when unknown.
  virtual char16_t TimeSeparator() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  // A clock for measuring spans; it never goes back.
  virtual uint64_t MonotonicMilliseconds() = 0;

  // The calling thread's last system error code and its message text
  // (the text may be empty; trailing blanks, controls and full stops are
  // trimmed by the caller).
  virtual uint32_t LastErrorCode() = 0;
  virtual std::u16string RawErrorText(uint32_t code) = 0;

  // The system's own log. Windows: the Application event log, under the
  // source "linewatcher" (RegisterEventSourceW, ReportEventW), with the
  // event's ID, level and inserts; POSIX: syslog, ident "linewatcher",
  // facility daemon, the priority of the level, the ID and the text. False
  // when the system did not take it (no log service, no /dev/log).
  virtual bool ReportSystemEvent(const SystemEvent& event) = 0;

  // Powering the computer off before the UPS's battery runs out. Windows:
  // a planned shutdown for power reasons (InitiateSystemShutdownExW) that
  // shows `message` to the users logged on and closes applications at the
  // deadline, `seconds` from now; kOtherPending while any shutdown or
  // restart is pending. Cancelling (AbortSystemShutdownW) stops whichever
  // is pending, so only a caller that knows the pending one is its own may
  // ask. POSIX: kUnsupported, and PowerOffAvailable is false.
  virtual bool PowerOffAvailable() = 0;
  virtual PowerOffOutcome SchedulePowerOff(uint32_t seconds, const std::u16string& message) = 0;
  virtual PowerOffOutcome CancelPowerOff() = 0;
};

// The path separator that temp_dir gets and that directory creation cuts at.
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// True for a character that ends a directory part of a path.
bool IsDirectoryCut(char16_t c);

// Makes `name` (a trailing separator allowed) and every missing directory
// above it, outermost first; the first one that cannot be made stops the
// rest. A name shorter than three characters, or one that is a directory
// already, needs nothing. Nothing is reported.
void MakeDirectoryChain(Env& env, std::u16string name);

// How long a run waits for another that holds a lock file it needs (the
// activity log's, the status page's), and how often it tries meanwhile.
inline constexpr uint64_t kLockWaitMs = 60000;
inline constexpr uint32_t kLockRetryMs = 100;

// Tries TryLockFile(path) every `retry_ms` until the lock is taken or
// cannot be had, or `wait_ms` have passed; the last attempt, kBusy when
// another process held the lock all along. With `wait_ms` 0, one try.
LockAttempt WaitForFileLock(Env& env, const std::u16string& path, uint64_t wait_ms,
                            uint32_t retry_ms);

// The system's message for `code`, with every trailing character of code
// 0..32 or '.' removed.
std::u16string SystemErrorText(Env& env, uint32_t code);

// The real OS.
Env& SystemEnv();

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_ENV_H_
