// Env for Windows: the Win32 calls themselves.
#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file_attributes.h"
#include "platform/file_security_win32.h"
#include "platform/handle_win32.h"
#include "platform/power_off.h"
#include "platform/system_log.h"
#include "platform/text.h"

namespace lw {
namespace {

std::string ToCodePage(UINT code_page, const std::u16string& text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide, length, out.data(), size, nullptr, nullptr);
  return out;
}

std::u16string FromCodePage(UINT code_page, const std::string& bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::u16string out(static_cast<size_t>(size), u'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(out.data()),
                      size);
  return out;
}

bool WriteAll(HANDLE handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

bool ReadAt(HANDLE file, uint64_t offset, uint64_t length, std::string& out) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
  out.assign(length, '\0');
  size_t done = 0;
  while (done < length) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(length - done, 1 << 20));
    if (!ReadFile(file, out.data() + done, chunk, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

// `security`: the rights the new file is made with (null: the folder's).
ScopedHandle CreateNewFile(const std::u16string& path, SECURITY_ATTRIBUTES* security) {
  return ScopedHandle(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE | DELETE, 0, security,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Gives the open file `file` the name `to`, in place of whatever entry is
// there: the entry itself goes, nothing it points to is touched.
bool RenameOver(HANDLE file, const std::u16string& to) {
  const size_t name_bytes = to.size() * sizeof(char16_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, to.data(), name_bytes);
  return SetFileInformationByHandle(file, FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

// Takes the place of a plain file at `temp`, left there by a save that was
// cut short, with a new file of this save's own. Nothing is opened by that
// name: a delete would open it, and under Wine a Unix link to a file looks
// like a plain file, whose target the delete would remove. Renaming a new
// file over it replaces the entry alone. A read-only one is made writable
// (which Windows needs first) only when the rename is refused.
ScopedHandle ReplacePlainFile(const std::u16string& temp, SECURITY_ATTRIBUTES* security) {
  const std::u16string spare = temp + u"." + DecimalText(GetCurrentProcessId());
  ScopedHandle file = CreateNewFile(spare, security);
  if (!file.valid()) return file;
  bool renamed = RenameOver(file.get(), temp);
  const DWORD attributes = GetFileAttributesW(W(temp));
  if (!renamed && IsPlainFile(attributes) && (attributes & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(W(temp), WritableAttributes(attributes)))
    renamed = RenameOver(file.get(), temp);
  if (renamed) return file;
  const DWORD error = GetLastError();
  FILE_DISPOSITION_INFO remove{TRUE};
  SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
  SetLastError(error);
  return ScopedHandle();
}

// A save's temporary is always a new file that this save made, so that
// nothing someone put at its name is written through. What is already
// there is looked at, not opened: a plain file is replaced; anything else
// (a directory, a link or junction, a device) stays, and the save fails.
ScopedHandle NewTemporary(const std::u16string& temp, SECURITY_ATTRIBUTES* security) {
  ScopedHandle file = CreateNewFile(temp, security);
  if (file.valid()) return file;
  const DWORD error = GetLastError();
  if (IsPlainFile(GetFileAttributesW(W(temp)))) return ReplacePlainFile(temp, security);
  SetLastError(error);
  return file;
}

class HandleHold final : public FileLock {
 public:
  explicit HandleHold(ScopedHandle handle) : handle_(std::move(handle)) {}

 private:
  ScopedHandle handle_;  // closing it lets the lock go
};

class Win32Env final : public Env {
 public:
  Win32Env() : separator_(ReadTimeSeparator()), privileged_(RunsPrivileged()) {}

  CommandLine ReadCommandLine() override {
    CommandLine line;
    line.is_text = true;
    line.text = reinterpret_cast<const char16_t*>(GetCommandLineW());
    return line;
  }

  // Every character device counts as a terminal: a console with virtual
  // terminal processing acts on ESC sequences in what it is given.
  OutputKind StandardOutputKind() override {
    switch (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE))) {
      case FILE_TYPE_CHAR: return OutputKind::kTerminal;
      case FILE_TYPE_UNKNOWN: return OutputKind::kNotOpen;
      default: return OutputKind::kOther;
    }
  }

  bool WriteStandardOutput(const std::string& bytes) override {
    return WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
  }

  std::string EncodeAnsi(const std::u16string& text) override { return ToCodePage(GetACP(), text); }
  std::u16string DecodeAnsi(const std::string& bytes) override {
    return FromCodePage(GetACP(), bytes);
  }
  std::string EncodeConsole(const std::u16string& text) override {
    return ToCodePage(GetConsoleOutputCP(), text);
  }
  bool AnsiIsUtf8() override { return GetACP() == CP_UTF8; }
  bool ConsoleIsUtf8() override { return GetConsoleOutputCP() == CP_UTF8; }

  std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head_bytes,
                                       uint64_t tail_bytes) override {
    ScopedHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) return std::nullopt;
    FileEnds ends;
    ends.size = static_cast<uint64_t>(size.QuadPart);
    const uint64_t tail = std::min(tail_bytes, ends.size);
    if (!ReadAt(file.get(), 0, std::min<uint64_t>(head_bytes, ends.size), ends.head) ||
        !ReadAt(file.get(), ends.size - tail, tail, ends.tail))
      return std::nullopt;
    return ends;
  }

  bool ReplaceFileContent(const std::u16string& path, const std::string& bytes) override {
    FileSecurity security(privileged_, path);
    return Replace(path, bytes, security);
  }

  bool ReplaceReadableFileContent(const std::u16string& path, const std::string& bytes,
                                  const std::u16string& reader_sid) override {
    FileSecurity security(privileged_, FileSecurity::ForReader{reader_sid});
    return Replace(path, bytes, security);
  }

  // The new content goes to a temporary file beside the target, reaches
  // the disk, and then takes the target's place in one step: a power cut
  // leaves either the old file or the new one, never a cut one. The
  // rename replaces whatever is at the target's name; it follows nothing.
  // The temporary is made with the rights the file is to have, and the
  // rename keeps them.
  static bool Replace(const std::u16string& path, const std::string& bytes,
                      FileSecurity& security) {
    const std::u16string temp = path + u".tmp";
    {
      ScopedHandle file = NewTemporary(temp, security.attributes());
      if (!file.valid()) return false;
      if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError();
        file.reset();
        DeleteFileW(W(temp));
        SetLastError(error);
        return false;
      }
    }
    if (!MoveFileExW(W(temp), W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      DeleteFileW(W(temp));
      SetLastError(error);
      return false;
    }
    return true;
  }

  LockAttempt TryLockFile(const std::u16string& path) override {
    // Held by opening it without sharing: the file system keeps other
    // sessions out too, which a named kernel object would not. A reparse
    // point is opened as itself, not followed.
    // A privileged run also takes over one made before, whoever made it:
    // Administrators become its owner and its rights are the run's own, so
    // that no one can open it again to keep it busy (an owner could always
    // grant themselves access anew). One it may not change still locks.
    LockAttempt attempt;
    FileSecurity security(privileged_);
    const auto open_lock = [&](DWORD access) {
      return ScopedHandle(
          CreateFileW(W(path + u".lock"), access, 0, security.attributes(), OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    };
    const bool set_rights = security.dacl() != nullptr;
    const DWORD take_over = GENERIC_READ | WRITE_DAC | WRITE_OWNER;
    DWORD granted = set_rights ? take_over : GENERIC_READ;
    ScopedHandle file = open_lock(granted);
    for (DWORD less : {GENERIC_READ | WRITE_DAC, GENERIC_READ}) {
      if (file.valid() || !set_rights || GetLastError() != ERROR_ACCESS_DENIED) break;
      file = open_lock(granted = less);
    }
    if (!file.valid()) {
      if (GetLastError() == ERROR_SHARING_VIOLATION) attempt.state = LockAttempt::kBusy;
      return attempt;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return attempt;
    if (set_rights && !(granted == take_over && TakeOver(file.get(), security.dacl())))
      SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, security.dacl(), nullptr);
    attempt.state = LockAttempt::kTaken;
    attempt.lock = std::make_unique<HandleHold>(std::move(file));
    return attempt;
  }

  std::optional<int64_t> FindEntrySize(const std::u16string& path) override {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(W(path), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(search);
    return static_cast<int64_t>(found.nFileSizeHigh) * 4294967296LL + found.nFileSizeLow;
  }

  bool IsDirectory(const std::u16string& path) override {
    const DWORD attributes = GetFileAttributesW(W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool MakeDirectory(const std::u16string& path) override {
    return CreateDirectoryW(W(path), nullptr) != 0;
  }

  std::u16string ProgramDirectory() override {
    wchar_t buffer[261] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buffer, 260);
    std::u16string path(reinterpret_cast<const char16_t*>(buffer), n);
    const size_t cut = path.find_last_of(u"\\:");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
  }

  LocalTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  }

  // FILETIME counts 100 ns steps from 1601-01-01, 11644473600 s before 1970.
  int64_t UnixSeconds() override {
    FILETIME t;
    GetSystemTimeAsFileTime(&t);
    const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
  }

  LocalTime LocalTimeAt(int64_t unix_seconds) override {
    const uint64_t ticks = static_cast<uint64_t>(unix_seconds + 11644473600LL) * 10000000ULL;
    FILETIME file_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc;
    SYSTEMTIME t;
    if (!FileTimeToSystemTime(&file_time, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &t))
      return LocalTime{};
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, 0};
  }

  char16_t TimeSeparator() override { return separator_; }

  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

  uint64_t MonotonicMilliseconds() override { return GetTickCount64(); }

  uint32_t LastErrorCode() override { return GetLastError(); }

  std::u16string RawErrorText(uint32_t code) override {
    wchar_t* message = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                           FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::u16string text;
    if (n > 0 && message) text.assign(reinterpret_cast<const char16_t*>(message), n);
    if (message) LocalFree(message);
    return text;
  }

  // The Application event log: system_log_win32.cc.
  bool ReportSystemEvent(const SystemEvent& event) override { return ReportToSystemLog(event); }

  // A planned shutdown: power_off_win32.cc.
  bool PowerOffAvailable() override { return lw::PowerOffAvailable(); }
  PowerOffOutcome SchedulePowerOff(uint32_t seconds, const std::u16string& message) override {
    return SchedulePowerOffNow(seconds, message);
  }
  PowerOffOutcome CancelPowerOff() override { return CancelPendingPowerOff(); }

 private:
  static char16_t ReadTimeSeparator() {
    wchar_t buffer[8] = {};
    if (GetLocaleInfoW(GetThreadLocale(), LOCALE_STIME, buffer, 8) > 0 && buffer[0] != 0)
      return static_cast<char16_t>(buffer[0]);
    return u':';
  }

  char16_t separator_;
  bool privileged_;  // as SYSTEM or an administrator: files of its own rights
};

}  // namespace

Env& SystemEnv() {
  static Win32Env env;
  return env;
}

}  // namespace lw
