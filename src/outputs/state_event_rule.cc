/*
 * Decides by the last report alone: its state first, then its age against that state's repeat
 * time.
 */
#include "outputs/state_event_rule.h"

namespace lw {

bool StateEventDue(const std::optional<StateRecord::Reported>& last, UpsState state, int64_t now) {
  if (!last || last->state != state || now < last->at) return true;
  const int64_t repeat = state == UpsState::kMains ? kMainsRepeatSeconds : kTroubleRepeatSeconds;
  return now - last->at >= repeat;
}

}  // namespace lw
