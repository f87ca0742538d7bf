// The files a run writes below the program directory: the activity log and
// the status report the log writer keeps, the metrics file and the status
// page.
#ifndef LINEWATCHER_LOG_LOG_FILES_H_
#define LINEWATCHER_LOG_LOG_FILES_H_

#include <string>

namespace lw {

struct LogFiles {
  std::u16string temp_dir;           // below the program directory; ends with the separator
  std::u16string log_file_name;      // activity log file; empty: none
  std::u16string info_file_name;     // status report file; empty: none
  std::u16string metrics_file_name;  // Prometheus metrics file; empty: none
  std::u16string html_file_name;     // status page; empty: none
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_LOG_FILES_H_
