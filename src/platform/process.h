// What the process sets up before anything else runs.
#ifndef LINEWATCHER_PLATFORM_PROCESS_H_
#define LINEWATCHER_PLATFORM_PROCESS_H_

#include <string>
#include <vector>

namespace lw {

// POSIX: a write to a pipe whose reader has gone (EPIPE) and one past the
// file-size limit (EFBIG, as under `ulimit -f`) fail like any other write
// instead of killing the process, and each of descriptors 0-2 found closed
// is opened on /dev/null, so that no file or port opened later takes its
// number and receives console text; and main's arguments are kept for
// MainArguments. Windows needs none of it.
void PrepareProcess(int argc, char** argv);

// POSIX: main's arguments as the system handed them over, the program's
// name first; the Env takes the command line from here, since /proc may
// not be there to read it from. Windows: empty (its Env reads the
// command line's own text, GetCommandLineW).
const std::vector<std::string>& MainArguments();

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_PROCESS_H_
