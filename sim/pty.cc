#include "pty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <system_error>

namespace upssim {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Pty Pty::Open() {
  Pty pty;
  pty.master_ = Fd(::posix_openpt(O_RDWR | O_NOCTTY));
  if (!pty.master_.valid()) Fail("posix_openpt");
  const int master = pty.master_.get();
  if (::grantpt(master) != 0) Fail("grantpt");
  if (::unlockpt(master) != 0) Fail("unlockpt");
  const char* name = ::ptsname(master);
  if (name == nullptr) Fail("ptsname");
  pty.slave_path_ = name;

  {
    const Fd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid()) Fail("open pty slave");
    termios tio{};
    if (::tcgetattr(slave.get(), &tio) != 0) Fail("tcgetattr");
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B2400);
    ::cfsetospeed(&tio, B2400);
    if (::tcsetattr(slave.get(), TCSANOW, &tio) != 0) Fail("tcsetattr");
  }

  const int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
    Fail("fcntl O_NONBLOCK");
  }
  if (::fcntl(master, F_SETFD, FD_CLOEXEC) != 0) Fail("fcntl FD_CLOEXEC");
  return pty;
}

std::optional<int> Pty::UnreadBySlave() const {
  // A look through a descriptor of our own: the other side's exclusive
  // flag refuses it unless we run as root.
  const Fd slave(::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  int unread = 0;
  if (!slave.valid() || ::ioctl(slave.get(), FIONREAD, &unread) != 0) return std::nullopt;
  return unread;
}

}  // namespace upssim
