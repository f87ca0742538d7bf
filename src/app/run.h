// One run of the program, from the command line to the exit code.
#ifndef LINEWATCHER_APP_RUN_H_
#define LINEWATCHER_APP_RUN_H_

#include "platform/env.h"
#include "serial/serial_port.h"

namespace lw {

inline constexpr uint32_t kHelpPauseMs = 9000;
inline constexpr uint32_t kFinalPauseMs = 1000;

// Reads the options, prints the banner, (for a work run) takes the activity
// log's lock, loads the previous activity log, then either prints the usage
// text or searches for the UPS and works with it, pauses and answers the
// exit code, which is always 0.
int RunProgram(Env& env, SerialPorts& ports);

}  // namespace lw

#endif  // LINEWATCHER_APP_RUN_H_
