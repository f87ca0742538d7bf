// The simulator's end of the line: a pseudo-terminal pair.
#ifndef LINEWATCHER_SIM_PTY_H_
#define LINEWATCHER_SIM_PTY_H_

#include <optional>
#include <string>

#include "platform/fd.h"

namespace upssim {

using lw::Fd;

// Owns the master. The slave is opened only to set it up (raw, 2400 baud;
// the settings stay while the master is open) and then closed, as a UART
// has nobody holding it either: while nobody has the slave open, the master
// reports a hang-up (POLLHUP, reads fail with EIO) that the simulator rides
// out.
class Pty {
 public:
  // Throws std::system_error on failure.
  static Pty Open();

  int master() const { return master_.get(); }  // non-blocking
  const std::string& slave_path() const { return slave_path_; }

  // Bytes sent that the other side has not read yet; nothing when that
  // cannot be told (the slave would not open for a look).
  std::optional<int> UnreadBySlave() const;

  // Drops the line: the other side sees end of file or EIO on reads and
  // POLLHUP from poll. Whatever it has not read yet is lost.
  void HangUp() { master_.reset(); }

 private:
  Fd master_;
  std::string slave_path_;
};

}  // namespace upssim

#endif  // LINEWATCHER_SIM_PTY_H_
