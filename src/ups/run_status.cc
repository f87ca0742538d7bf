#include "ups/run_status.h"

#include "ups/run_listener.h"
#include "ups/status_reply.h"

namespace lw {

void RunStatus::Accept(const std::u16string& port_name, const std::u16string& reply) {
  try {
    last_ = AcceptedStatus{env_.UnixSeconds(), port_name, reply.substr(0, kStatusReplyLength)};
  } catch (...) {
    // Out of memory: the last good status stays.
  }
  if (last_) listener_.StatusAccepted(*last_);
}

}  // namespace lw
