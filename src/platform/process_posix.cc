#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace lw {
namespace {

std::vector<std::string>& KeptArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void PrepareProcess(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    // open() takes the lowest free number, which is this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) close(opened);
  }
  KeptArguments().assign(argv, argv + argc);
}

const std::vector<std::string>& MainArguments() { return KeptArguments(); }

}  // namespace lw
