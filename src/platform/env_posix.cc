// Env for Linux and other POSIX systems.
//
// The locale's codeset stands for both the Windows ANSI and the console
// code page; plain ASCII (the C locale) counts as UTF-8 since the messages
// are Russian. Locks (flock) stand for Windows share modes.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/env.h"
#include "platform/fd.h"
#include "platform/text.h"

namespace lw {
namespace {

// Converts between UTF-16 and the locale's codeset through iconv.
class LocaleCodec {
 public:
  LocaleCodec() {
    setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    std::string name = codeset ? codeset : "";
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    utf8_ = name.empty() || name == "UTF-8" || name == "UTF8" ||
            name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
    if (!utf8_) codeset_ = codeset;
  }

  bool utf8() const { return utf8_; }

  std::string Encode(const std::u16string& text) const {
    if (utf8_) return ToUtf8(text);
    std::string in;
    for (char16_t c : text) in.push_back(char(c & 0xFF)), in.push_back(char(c >> 8));
    // A character the codeset cannot hold becomes its default character.
    return Convert("UTF-16LE", codeset_.c_str(), std::move(in), "?", [](const char* p, size_t left) {
      const unsigned unit = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8;
      return std::min<size_t>(unit >= 0xD800 && unit <= 0xDBFF ? 4 : 2, left);
    });
  }

  std::u16string Decode(const std::string& bytes) const {
    if (utf8_) return FromUtf8(bytes);
    // A byte that is not valid in the codeset becomes U+FFFD.
    const std::string raw = Convert(codeset_.c_str(), "UTF-16LE", bytes, "\xFD\xFF",
                                    [](const char*, size_t) { return size_t{1}; });
    std::u16string out;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                          static_cast<unsigned char>(raw[i + 1]) << 8));
    return out;
  }

 private:
  // Runs `in` through iconv; what it cannot convert is skipped, by the
  // size `skip` gives, and `replacement` goes out in its place.
  static std::string Convert(const char* from, const char* to, std::string in,
                             const std::string& replacement, size_t (*skip)(const char*, size_t)) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out;
    char* src = in.data();
    size_t src_left = in.size();
    char buffer[512];
    while (src_left > 0) {
      char* dst = buffer;
      size_t dst_left = sizeof buffer;
      const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        out += replacement;
        const size_t n = skip(src, src_left);
        src += n;
        src_left -= n;
      }
    }
    iconv_close(cd);
    return out;
  }

  bool utf8_ = true;
  std::string codeset_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

class PosixEnv final : public Env {
 public:
  PosixEnv() : separator_(ReadTimeSeparator()) {}

  CommandLine ReadCommandLine() override {
    // argv exactly as the system passed it: NUL-separated in cmdline.
    CommandLine line;
    const auto raw = ReadPlain("/proc/self/cmdline");
    if (!raw) return line;
    size_t start = 0;
    while (start < raw->size()) {
      size_t end = raw->find('\0', start);
      if (end == std::string::npos) end = raw->size();
      line.argv.push_back(codec_.Decode(raw->substr(start, end - start)));
      start = end + 1;
    }
    return line;
  }

  OutputKind StandardOutputKind() override {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0) return OutputKind::kNotOpen;
    return isatty(STDOUT_FILENO) ? OutputKind::kTerminal : OutputKind::kOther;
  }

  bool WriteStandardOutput(const std::string& bytes) override {
    return WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  }

  std::string EncodeAnsi(const std::u16string& text) override { return codec_.Encode(text); }
  std::u16string DecodeAnsi(const std::string& bytes) override { return codec_.Decode(bytes); }
  std::string EncodeConsole(const std::u16string& text) override { return codec_.Encode(text); }
  bool AnsiIsUtf8() override { return codec_.utf8(); }

  std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head_bytes,
                                       uint64_t tail_bytes) override {
    Fd fd(open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid() || flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return std::nullopt;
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
    const std::string target = Native(path);
    // The target must be writable and not held (locked) by anyone else.
    Fd old_file(open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!old_file.valid() && errno != ENOENT) return false;
    if (old_file.valid()) {
      struct stat st;
      if (fstat(old_file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
      if (flock(old_file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    }
    // One temporary name per target: a second instance finds it locked,
    // and a run killed mid-save leaves at most this one file behind, which
    // the next save takes over.
    const std::string temp = target + ".tmp";
    Fd temp_file(open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
    if (!temp_file.valid()) return false;
    if (flock(temp_file.get(), LOCK_EX | LOCK_NB) != 0) return false;
    const bool written = ftruncate(temp_file.get(), 0) == 0 &&
                         WriteAll(temp_file.get(), bytes.data(), bytes.size()) &&
                         fsync(temp_file.get()) == 0;
    if (!written || rename(temp.c_str(), target.c_str()) != 0) {
      const int saved = errno;
      unlink(temp.c_str());
      errno = saved;
      return false;
    }
    Fd dir(open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
    return true;
  }

  std::optional<int64_t> FindEntrySize(const std::u16string& path) override {
    struct stat st;
    if (stat(Native(path).c_str(), &st) != 0) return std::nullopt;
    return S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  }

  bool IsDirectory(const std::u16string& path) override {
    struct stat st;
    return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool MakeDirectory(const std::u16string& path) override {
    return mkdir(Native(path).c_str(), 0755) == 0;
  }

  std::u16string ProgramDirectory() override {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return u"./";
    std::string path(buffer, static_cast<size_t>(n));
    return codec_.Decode(path.substr(0, path.rfind('/') + 1));
  }

  LocalTime Now() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
  }

  char16_t TimeSeparator() override { return separator_; }

  void Sleep(uint32_t milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  uint64_t MonotonicMilliseconds() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
  }

  uint32_t LastErrorCode() override { return static_cast<uint32_t>(errno); }

  std::u16string RawErrorText(uint32_t code) override {
    char buffer[256];
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return text ? codec_.Decode(text) : std::u16string();
  }

 private:
  std::string Native(const std::u16string& path) const { return codec_.Encode(path); }

  static std::optional<std::string> ReadFd(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return data;
      data.append(buffer, static_cast<size_t>(n));
    }
  }

  static bool ReadAt(int fd, uint64_t offset, uint64_t length, std::string& out) {
    out.assign(length, '\0');
    size_t done = 0;
    while (done < length) {
      const ssize_t n = pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  static std::optional<std::string> ReadPlain(const char* path) {
    Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return ReadFd(fd.get());
  }

  // The first literal character of the locale's time format, ':' if none.
  static char16_t ReadTimeSeparator() {
    const char* format = nl_langinfo(T_FMT);
    for (const char* p = format ? format : ""; *p; ++p) {
      if (*p == '%') {
        ++p;
        while (*p == 'E' || *p == 'O') ++p;
        if (*p == 'T' || *p == 'R' || *p == 'r') return u':';
        if (!*p) break;
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c > 32 && c < 128) return c;
    }
    return u':';
  }

  LocaleCodec codec_;
  char16_t separator_;
};

}  // namespace

Env& SystemEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace lw
