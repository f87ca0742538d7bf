// One run of the program, from the command line to the exit code.
#ifndef LINEWATCHER_APP_RUN_H_
#define LINEWATCHER_APP_RUN_H_

#include "platform/env.h"

namespace lw {

inline constexpr uint32_t kHelpPauseMs = 9000;
inline constexpr uint32_t kFinalPauseMs = 1000;

// Reads the options, loads the previous activity log, prints the banner and
// either the usage text or does the work, pauses and answers the exit code,
// which is always 0.
int RunProgram(Env& env);

}  // namespace lw

#endif  // LINEWATCHER_APP_RUN_H_
