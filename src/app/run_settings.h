// The run's settings, taken from the command line once and read everywhere.
#ifndef LINEWATCHER_APP_RUN_SETTINGS_H_
#define LINEWATCHER_APP_RUN_SETTINGS_H_

#include <string>

namespace lw {

struct RunSettings {
  std::u16string use_port;        // port to try first; empty: none
  std::u16string ups_command;     // raw command for the UPS; control characters after the escapes
  std::u16string beeper_off;      // "true" in any letter case silences the beeper
  std::u16string temp_dir;        // below the program directory; ends with the separator
  std::u16string log_file_name;   // activity log file; empty: none
  std::u16string info_file_name;  // status report file; empty: none
  std::u16string metrics_file_name;  // Prometheus metrics file; empty: none
  bool help = false;
};

// beeper_off, lower-cased (ASCII only), is exactly "true".
bool BeeperOffRequested(const RunSettings& settings);

}  // namespace lw

#endif  // LINEWATCHER_APP_RUN_SETTINGS_H_
