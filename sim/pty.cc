#include "pty.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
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

  pty.slave_ = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.slave_.valid()) Fail("open pty slave");

  termios tio{};
  if (::tcgetattr(pty.slave_.get(), &tio) != 0) Fail("tcgetattr");
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  ::cfsetispeed(&tio, B2400);
  ::cfsetospeed(&tio, B2400);
  if (::tcsetattr(pty.slave_.get(), TCSANOW, &tio) != 0) Fail("tcsetattr");

  const int flags = ::fcntl(master, F_GETFL);
  if (flags < 0 || ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
    Fail("fcntl O_NONBLOCK");
  }
  if (::fcntl(master, F_SETFD, FD_CLOEXEC) != 0) Fail("fcntl FD_CLOEXEC");
  return pty;
}

}  // namespace upssim
