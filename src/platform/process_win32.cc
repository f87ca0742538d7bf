#include "platform/process.h"

namespace lw {

// No signal ends a Windows process for a closed pipe, and a missing
// standard handle is not a number the next CreateFileW reuses.
void PrepareProcess() {}

}  // namespace lw
