#include "platform/process.h"

namespace lw {

// No signal ends a Windows process for a closed pipe, a missing standard
// handle is not a number the next CreateFileW reuses, and the Env reads
// the command line's own text.
void PrepareProcess(int, char**) {}

const std::vector<std::string>& MainArguments() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace lw
