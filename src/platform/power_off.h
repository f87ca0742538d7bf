// Powering the whole computer off ahead of an empty UPS battery, behind
// Env::SchedulePowerOff and Env::CancelPowerOff: power_off_win32.cc asks
// Windows for a planned shutdown; power_off_posix.cc has none to offer.
#ifndef LINEWATCHER_PLATFORM_POWER_OFF_H_
#define LINEWATCHER_PLATFORM_POWER_OFF_H_

#include <cstdint>
#include <string>

namespace lw {

struct PowerOffOutcome {
  enum State {
    kDone,
    kOtherPending,  // a shutdown or restart is already pending; whose, the
                    // system does not say
    kNonePending,   // nothing to cancel: none is pending (any more)
    kFailed,        // `error` tells why
    kUnsupported,   // this build cannot power the computer off
  };
  State state = kFailed;
  uint32_t error = 0;  // the system's error code, for all but kDone

  bool operator==(const PowerOffOutcome&) const = default;
};

// True where the build can power the computer off.
bool PowerOffAvailable();
// Schedules the computer's power-off `seconds` from now, showing `message`
// to the users logged on; applications are closed at the deadline.
PowerOffOutcome SchedulePowerOffNow(uint32_t seconds, const std::u16string& message);
// Cancels the pending shutdown, whoever asked for it: the caller knows it
// is its own.
PowerOffOutcome CancelPendingPowerOff();

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_POWER_OFF_H_
