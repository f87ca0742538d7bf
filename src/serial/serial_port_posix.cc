// Serial ports on POSIX: termios for the line, poll() for the read
// time-outs, flock and TIOCEXCL for exclusive use. A device that is the
// kernel's console, the program's own terminal, or held by another
// program does not open, and a port gets back on close the line settings
// it had.
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "platform/env.h"
#include "platform/fd.h"
#include "platform/io_posix.h"
#include "platform/locale_codec.h"
#include "platform/text.h"
#include "serial/consoles_posix.h"
#include "serial/holders_posix.h"
#include "serial/port_names.h"
#include "serial/ports_posix.h"
#include "serial/serial_port.h"

namespace lw {
namespace {

// The CE_* bits of Windows, for the driver's error counters.
constexpr uint32_t kCeRxOver = 0x0001, kCeOverrun = 0x0002, kCeRxParity = 0x0004, kCeFrame = 0x0008,
                   kCeBreak = 0x0010;

speed_t SpeedFor(uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B2400;
  }
}

tcflag_t CharacterSize(uint8_t data_bits) {
  switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

class PosixSerialPort final : public SerialPort {
 public:
  // `found`: the line settings the device had when it was opened, if it
  // has any; `set_exclusive`: whether we set its exclusive flag.
  PosixSerialPort(Fd fd, std::optional<termios> found, bool set_exclusive)
      : fd_(std::move(fd)), found_(found), set_exclusive_(set_exclusive) {
    have_counts_ = ioctl(fd_.get(), TIOCGICOUNT, &counts_) == 0;
  }

  ~PosixSerialPort() override {
    const int saved = errno;
    if (found_) tcsetattr(fd_.get(), TCSANOW, &*found_);
    // The flag outlives our descriptor while anyone else has the device
    // open (a pseudo-terminal's other side), and would mark it held.
    if (set_exclusive_) ioctl(fd_.get(), TIOCNXCL);
    errno = saved;
  }

  bool ReadLineSettings() override { return tcgetattr(fd_.get(), &settings_) == 0; }

  bool WriteLineSettings(const LineSettings& line) override {
    termios raw = settings_;
    cfmakeraw(&raw);  // no echo, no canonical mode, no CR/NL translation
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    raw.c_cflag |= CharacterSize(line.data_bits) | CLOCAL | CREAD;
    if (line.parity != LineSettings::Parity::kNone) raw.c_cflag |= PARENB;
    if (line.parity == LineSettings::Parity::kOdd) raw.c_cflag |= PARODD;
    if (line.stop_bits == LineSettings::StopBits::kTwo) raw.c_cflag |= CSTOPB;
    const uint32_t baud = line.baud;
    raw.c_cc[VMIN] = 0;  // reads never block: poll() does the waiting
    raw.c_cc[VTIME] = 0;
    cfsetispeed(&raw, SpeedFor(baud));
    cfsetospeed(&raw, SpeedFor(baud));
    if (tcsetattr(fd_.get(), TCSANOW, &raw) != 0) return false;
    settings_ = raw;
    return true;
  }

  // The driver's queues are what they are; there is nothing to set.
  bool SetQueueSizes(uint32_t, uint32_t) override { return true; }

  bool ReadTimeouts() override { return true; }

  bool WriteTimeouts(const PortTimeouts& timeouts) override {
    interval_ = timeouts.read_interval, multiplier_ = timeouts.read_multiplier;
    constant_ = timeouts.read_constant, write_total_ = timeouts.write_total;
    return true;
  }

  bool Purge() override { return tcflush(fd_.get(), TCIOFLUSH) == 0; }

  // Done when the bytes have left the driver's output queue, as a write
  // on a Windows port without write time-outs is.
  bool Write(const std::string& bytes) override {
    // A write that has not left the port by then fails: a line that never
    // drains must not hold the run.
    const int64_t deadline = MonotonicMs() + write_total_;
    return WriteAll(fd_.get(), bytes, [&] { return WaitUntilWritable(deadline); }) &&
           Drained(deadline);
  }

  bool Poll(PortStatus& status) override {
    if (HungUp()) return false;
    int waiting = 0;
    if (ioctl(fd_.get(), FIONREAD, &waiting) != 0) return false;
    status.bytes_waiting = static_cast<uint32_t>(std::max(waiting, 0));
    status.line_errors = TakeLineErrors();
    return true;
  }

  bool Read(size_t max_bytes, std::string& bytes) override {
    bytes.clear();
    const int64_t deadline =
        MonotonicMs() + constant_ + static_cast<int64_t>(multiplier_) * max_bytes;
    char buffer[256];
    while (bytes.size() < max_bytes) {
      const int64_t now = MonotonicMs();
      // Before the first byte the whole time-out applies, after it the
      // interval between bytes, whichever ends first.
      int64_t wait = deadline - now;
      if (!bytes.empty()) wait = std::min<int64_t>(wait, interval_);
      if (wait <= 0) break;
      pollfd p{fd_.get(), POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(wait));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      if (ready == 0) break;
      if (!(p.revents & POLLIN)) {
        errno = EIO;  // hung up
        return false;
      }
      const size_t want = std::min(sizeof buffer, max_bytes - bytes.size());
      const ssize_t n = read(fd_.get(), buffer, want);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

 private:
  bool WaitUntilWritable(int64_t deadline) {
    for (;;) {
      const int64_t wait = deadline - MonotonicMs();
      if (wait <= 0) {
        errno = ETIMEDOUT;
        return false;
      }
      pollfd p{fd_.get(), POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(wait));
      if (ready < 0 && errno == EINTR) continue;
      return ready >= 0;  // a hang-up shows at the next write
    }
  }

  // Waits for the output queue to empty; a device that cannot tell its
  // queue has nothing to wait for.
  bool Drained(int64_t deadline) {
    for (;;) {
      int queued = 0;
      if (ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
      if (MonotonicMs() >= deadline) {
        errno = ETIMEDOUT;
        return false;
      }
      const timespec pause{0, 2 * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }

  bool HungUp() {
    pollfd p{fd_.get(), POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return errno != EINTR;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      errno = EIO;
      return true;
    }
    return false;
  }

  // The error counters that grew since the last poll, as CE_* bits.
  uint32_t TakeLineErrors() {
    if (!have_counts_) return 0;
    serial_icounter_struct now{};
    if (ioctl(fd_.get(), TIOCGICOUNT, &now) != 0) return 0;
    uint32_t flags = 0;
    if (now.buf_overrun != counts_.buf_overrun) flags |= kCeRxOver;
    if (now.overrun != counts_.overrun) flags |= kCeOverrun;
    if (now.parity != counts_.parity) flags |= kCeRxParity;
    if (now.frame != counts_.frame) flags |= kCeFrame;
    if (now.brk != counts_.brk) flags |= kCeBreak;
    counts_ = now;
    return flags;
  }

  Fd fd_;
  std::optional<termios> found_;
  bool set_exclusive_ = false;
  termios settings_{};
  uint32_t interval_ = 0, multiplier_ = 0, constant_ = 0, write_total_ = 0;
  bool have_counts_ = false;
  serial_icounter_struct counts_{};
};

class PosixSerialPorts final : public SerialPorts {
 public:
  explicit PosixSerialPorts(ProcRoot& proc) : held_(proc) {}

  std::u16string DeviceNameFor(const std::u16string& port_name) override {
    if (!port_name.empty() && port_name[0] == u'/') return port_name;
    return ComName(port_name);
  }

  std::unique_ptr<SerialPort> Open(const std::u16string& device_name) override {
    const std::optional<std::string> path = DevicePathFor(device_name);
    if (!path) {
      errno = ENOENT;
      return nullptr;
    }
    // What can be told without opening the device is told first: opening
    // a UART that nobody has open raises its modem lines.
    struct stat device;
    if (stat(path->c_str(), &device) != 0) return nullptr;
    if (S_ISCHR(device.st_mode) && NotOursBeforeOpen(*path, device)) return Refused();

    Fd fd(open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return nullptr;
    struct stat opened;
    if (fstat(fd.get(), &opened) != 0) return nullptr;
    if (opened.st_dev != device.st_dev || opened.st_ino != device.st_ino) return Refused();
    if (isatty(fd.get()) && NotOursOnceOpen(fd.get(), opened)) return Refused();
    // Exclusive from here on, as with share mode 0 on Windows.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Refused();
    const bool set_exclusive = ioctl(fd.get(), TIOCEXCL) == 0;
    std::optional<termios> found(termios{});
    if (tcgetattr(fd.get(), &*found) != 0) found.reset();
    return std::make_unique<PosixSerialPort>(std::move(fd), found, set_exclusive);
  }

  bool ListPorts(std::vector<ListedPort>& ports) override { return ListSysfsPorts(ports); }

  std::vector<std::u16string> TakeNotices() override { return std::move(notices_); }

 private:
  static std::unique_ptr<SerialPort> Refused() {
    errno = EBUSY;
    return nullptr;
  }

  // The kernel's console, or a device that a UUCP lock file keeps (under
  // the name given or the device's own).
  bool NotOursBeforeOpen(const std::string& path, const struct stat& device) {
    if (IsKernelConsole(device.st_rdev)) return true;
    std::vector<std::string> names{BaseName(path)};
    if (char* real = realpath(path.c_str(), nullptr)) {
      if (BaseName(real) != names[0]) names.push_back(BaseName(real));
      free(real);
    }
    const std::optional<PortLock> lock = LockKeeping(names, device);
    // Without a word, a lock that nobody expected would pass for a port
    // that does not answer.
    if (lock && told_locked_.insert(path).second) {
      const LocaleCodec& codec = UserLocaleCodec();
      notices_.push_back(u"Порт \"" + codec.DecodeName(path) + u"\" занят: файл блокировки \"" +
                         codec.DecodeName(lock->file) + u"\" (владелец uid " +
                         DecimalText(lock->owner) + u") называет процесс " +
                         DecimalText(static_cast<uint64_t>(lock->pid)));
    }
    return lock.has_value();
  }

  // A terminal that is our own controlling terminal (/dev/tty among its
  // names), that another program holds with the exclusive flag (root
  // opens it anyway), or that another process has open.
  bool NotOursOnceOpen(int fd, const struct stat& device) {
    const pid_t session = tcgetsid(fd);
    if (session != -1 && session == getsid(0)) return true;
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return true;
    const bool held = held_.Held(device);
    if (held_.CutShort() && !told_cut_short_) {
      told_cut_short_ = true;
      notices_.push_back(u"Просмотр дескрипторов других процессов прерван через " +
                         DecimalText(static_cast<uint64_t>(HeldDevices::kWalkBudgetMs)) +
                         u" мс: порт, открытый другой программой, может остаться незамеченным!");
    }
    return held;
  }

  static std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

  HeldDevices held_;                   // for the whole run
  std::set<std::string> told_locked_;  // devices whose lock file was told of
  bool told_cut_short_ = false;
  std::vector<std::u16string> notices_;
};

}  // namespace

SerialPorts& SystemSerialPorts() {
  static PosixSerialPorts ports(SystemProcRoot());
  return ports;
}

std::unique_ptr<SerialPorts> SerialPortsReading(ProcRoot& proc) {
  return std::make_unique<PosixSerialPorts>(proc);
}

}  // namespace lw
