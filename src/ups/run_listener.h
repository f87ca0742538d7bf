// Who hears what a run learns: the outputs that show it, which live above
// the UPS work and so are reached through this. RunStatus tells of each
// status it accepts; the run tells of its end, with what it found.
#ifndef LINEWATCHER_UPS_RUN_LISTENER_H_
#define LINEWATCHER_UPS_RUN_LISTENER_H_

#include <optional>
#include <string>
#include <vector>

#include "ups/run_status.h"

namespace lw {

// What a work run found and did, as its search ends.
struct RunFindings {
  std::optional<AcceptedStatus> last_status;  // nothing when no UPS answered
  std::vector<std::u16string> ports_tried;    // every port it tried, in order
  bool beeper_silenced = false;               // it sent the command that silences the beeper
};

class RunListener {
 public:
  virtual ~RunListener() = default;
  // Once for each reply the run accepts, with the record RunStatus keeps.
  virtual void StatusAccepted(const AcceptedStatus& status) = 0;
  // Once, when the search is over and every port is closed; the last
  // thing before the run's end line.
  virtual void RunEnded(const RunFindings& found) = 0;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_RUN_LISTENER_H_
