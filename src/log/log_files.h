// Where a run's files sit below the program directory, and the two the log
// writer keeps: the activity log and the status report. The outputs name
// their own files (OutputSettings) in the same directory.
#ifndef LINEWATCHER_LOG_LOG_FILES_H_
#define LINEWATCHER_LOG_LOG_FILES_H_

#include <string>
#include <string_view>

#include "platform/env.h"

namespace lw {

struct LogFiles {
  std::u16string temp_dir;        // below the program directory; ends with the separator
  std::u16string log_file_name;   // activity log file; empty: none
  std::u16string info_file_name;  // status report file; empty: none
};

// The directory of the run's files: program directory + temp_dir.
inline std::u16string RunDirectory(Env& env, const LogFiles& files) {
  return env.ProgramDirectory() + files.temp_dir;
}

// The run's file `name` in that directory.
inline std::u16string RunFilePath(Env& env, const LogFiles& files, std::u16string_view name) {
  return RunDirectory(env, files) + std::u16string(name);
}

}  // namespace lw

#endif  // LINEWATCHER_LOG_LOG_FILES_H_
