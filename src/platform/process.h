// What the process sets up before anything else runs.
#ifndef LINEWATCHER_PLATFORM_PROCESS_H_
#define LINEWATCHER_PLATFORM_PROCESS_H_

namespace lw {

// POSIX: a write to a pipe whose reader has gone (EPIPE) and one past the
// file-size limit (EFBIG, as under `ulimit -f`) fail like any other write
// instead of killing the process, and each of descriptors 0-2 found closed
// is opened on /dev/null, so that no file or port opened later takes its
// number and receives console text. Windows needs neither.
void PrepareProcess();

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_PROCESS_H_
