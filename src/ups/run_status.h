// The run's accepted status: the last status reply that passed its tests,
// with the port it came on and when. It is kept once and stamped once, and
// every output that shows it (the metrics file, the status page) is handed
// the same record.
#ifndef LINEWATCHER_UPS_RUN_STATUS_H_
#define LINEWATCHER_UPS_RUN_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/env.h"

namespace lw {

class RunListener;

struct AcceptedStatus {
  int64_t unix_seconds = 0;  // when the reply came
  std::u16string port_name;  // as the log names it, e.g. COM3
  std::u16string reply;      // the 47 characters of the reply's layout

  // The page's history keeps a run that found no UPS as its time alone.
  bool answered() const { return !reply.empty(); }
  bool operator==(const AcceptedStatus& other) const = default;
};

class RunStatus {
 public:
  // `listener` hears of every status accepted.
  RunStatus(Env& env, RunListener& listener) : env_(env), listener_(listener) {}

  // Keeps a reply that passed its tests (its first 47 characters) with its
  // port, stamped now, and tells the listener. When it cannot be kept, the
  // run's last good status stays and the listener hears of that one again.
  void Accept(const std::u16string& port_name, const std::u16string& reply);

  // Nothing until a reply has been accepted.
  const std::optional<AcceptedStatus>& last() const { return last_; }

 private:
  Env& env_;
  RunListener& listener_;
  std::optional<AcceptedStatus> last_;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_RUN_STATUS_H_
