// The run's settings, taken from the command line once and read everywhere.
#ifndef LINEWATCHER_APP_RUN_SETTINGS_H_
#define LINEWATCHER_APP_RUN_SETTINGS_H_

#include <optional>
#include <string>

#include "log/log_files.h"
#include "outputs/run_outputs.h"

namespace lw {

struct RunSettings {
  std::u16string use_port;     // port to try first; empty: none
  std::u16string ups_command;  // raw command for the UPS; control characters after the escapes
  std::u16string beeper_off;   // "true" in any letter case silences the beeper
  std::u16string event_log;    // "true" in any letter case reports the run to the system's log
  std::optional<std::u16string> power_off;  // minutes on battery before the computer powers off
  LogFiles files;                           // where the run's files sit, and the log writer's two
  OutputSettings outputs;                   // the outputs' files and whether the run reports events
  bool help = false;
};

}  // namespace lw

#endif  // LINEWATCHER_APP_RUN_SETTINGS_H_
