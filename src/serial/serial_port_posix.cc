// Serial ports on POSIX: termios for the line, poll() for the read
// time-outs, flock and TIOCEXCL for exclusive use.
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/env.h"
#include "platform/fd.h"
#include "serial/posix_ports.h"
#include "serial/serial_port.h"

namespace lw {
namespace {

// The CE_* bits of Windows, for the driver's error counters.
constexpr uint32_t kCeRxOver = 0x0001, kCeOverrun = 0x0002, kCeRxParity = 0x0004,
                   kCeFrame = 0x0008, kCeBreak = 0x0010;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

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

class PosixSerialPort final : public SerialPort {
 public:
  explicit PosixSerialPort(Fd fd) : fd_(std::move(fd)) {
    have_counts_ = ioctl(fd_.get(), TIOCGICOUNT, &counts_) == 0;
  }

  ~PosixSerialPort() override {
    // A pseudo-terminal keeps the exclusive flag while its other side is
    // open, and would refuse our own next open.
    const int saved = errno;
    ioctl(fd_.get(), TIOCNXCL);
    errno = saved;
  }

  bool ReadLineSettings() override { return tcgetattr(fd_.get(), &settings_) == 0; }

  bool WriteLineSettings(uint32_t baud) override {
    termios raw = settings_;
    cfmakeraw(&raw);  // no echo, no canonical mode, no CR/NL translation
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    raw.c_cflag |= CS8 | CLOCAL | CREAD;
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

  bool WriteReadTimeouts(uint32_t interval, uint32_t multiplier, uint32_t constant) override {
    interval_ = interval, multiplier_ = multiplier, constant_ = constant;
    return true;
  }

  bool Purge() override { return tcflush(fd_.get(), TCIOFLUSH) == 0; }

  bool Write(const std::string& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_.get(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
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
    const int64_t deadline = NowMs() + constant_ + static_cast<int64_t>(multiplier_) * max_bytes;
    char buffer[256];
    while (bytes.size() < max_bytes) {
      const int64_t now = NowMs();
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
  termios settings_{};
  uint32_t interval_ = 0, multiplier_ = 0, constant_ = 0;
  bool have_counts_ = false;
  serial_icounter_struct counts_{};
};

class PosixSerialPorts final : public SerialPorts {
 public:
  std::u16string DeviceNameFor(const std::u16string& port_name) override {
    if (!port_name.empty() && port_name[0] == u'/') return port_name;
    return SerialPorts::DeviceNameFor(port_name);
  }

  std::unique_ptr<SerialPort> Open(const std::u16string& device_name) override {
    const std::optional<std::string> path = DevicePathFor(device_name);
    if (!path) {
      errno = ENOENT;
      return nullptr;
    }
    Fd fd(open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return nullptr;
    // Exclusive, as with share mode 0: another holder's lock or exclusive
    // flag makes this open fail. (Root passes TIOCEXCL; the lock holds.)
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    ioctl(fd.get(), TIOCEXCL);
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return nullptr;
    return std::make_unique<PosixSerialPort>(std::move(fd));
  }

  bool ListPorts(std::vector<ListedPort>& ports) override { return ListSysfsPorts(ports); }
};

}  // namespace

SerialPorts& SystemSerialPorts() {
  static PosixSerialPorts ports;
  return ports;
}

}  // namespace lw
