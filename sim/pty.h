// The simulator's end of the line: a pseudo-terminal pair.
#ifndef LINEWATCHER_SIM_PTY_H_
#define LINEWATCHER_SIM_PTY_H_

#include <string>

#include "platform/fd.h"

namespace upssim {

using lw::Fd;

// Owns the master and keeps one descriptor of the slave open for its whole
// life, so that the master reads no EIO while the program under test has the
// slave closed, and the slave keeps its raw 2400-baud settings between opens.
class Pty {
 public:
  // Throws std::system_error on failure.
  static Pty Open();

  int master() const { return master_.get(); }  // non-blocking
  int slave() const { return slave_.get(); }
  const std::string& slave_path() const { return slave_path_; }

  // Drops the line: the other side sees end of file or EIO on reads and
  // POLLHUP from poll. Whatever it has not read yet is lost.
  void HangUp() {
    slave_.reset();
    master_.reset();
  }

 private:
  Fd master_;
  Fd slave_;
  std::string slave_path_;
};

}  // namespace upssim

#endif  // LINEWATCHER_SIM_PTY_H_
