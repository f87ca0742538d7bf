// The POSIX build leaves powering off to the system's own UPS tools: it
// spawns no process and asks for no shutdown.
#include "platform/power_off.h"

namespace lw {

bool PowerOffAvailable() { return false; }

PowerOffOutcome SchedulePowerOffNow(uint32_t, const std::u16string&) {
  return {PowerOffOutcome::kUnsupported, 0};
}

PowerOffOutcome CancelPendingPowerOff() { return {PowerOffOutcome::kUnsupported, 0}; }

}  // namespace lw
