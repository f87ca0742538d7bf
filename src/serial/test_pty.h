// A pseudo-terminal pair of a test's own: it holds the master, and the
// slave is open nowhere until someone opens its path.
#ifndef LINEWATCHER_SERIAL_TEST_PTY_H_
#define LINEWATCHER_SERIAL_TEST_PTY_H_

#include <fcntl.h>
#include <stdlib.h>

#include <string>

#include "platform/fd.h"

namespace lw {

struct TestPty {
  TestPty() : master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    grantpt(master.get());
    unlockpt(master.get());
    slave_path = ptsname(master.get());
  }
  Fd OpenSlave() const { return Fd(open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)); }

  Fd master;
  std::string slave_path;
};

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_TEST_PTY_H_
