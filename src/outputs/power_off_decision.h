// When the computer is to be powered off, decided from the UPS's last
// accepted status reply alone, and from nothing else: no event, no file
// another user can write. A pure function of the state, the delay and the
// shutdown this program has pending, so that a table can hold it.
#ifndef LINEWATCHER_OUTPUTS_POWER_OFF_DECISION_H_
#define LINEWATCHER_OUTPUTS_POWER_OFF_DECISION_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace lw {

// power_off=<minutes>: 0 to this.
inline constexpr int kMaxPowerOffMinutes = 60;

// What a status reply says about the computer's power.
enum class PowerSignal {
  kLeaveAlone,  // no UPS answered, a UPS fault, or battery low on mains (a
                // battery still recharging)
  kSelfTest,    // on battery for the UPS's own self-test: no outage
  kOnBattery,   // the mains failed
  kBatteryLow,  // the mains failed and the battery is nearly empty
  kMains,       // utility and battery normal
};

// The signal of a reply of the whole layout; kLeaveAlone for an empty one
// (no UPS answered).
PowerSignal PowerSignalOf(std::u16string_view reply);

struct PowerOffStep {
  enum Action {
    kNothing,
    kSchedule,      // a new shutdown at `at`
    kBringForward,  // ours moves to `at`, earlier
    kKeep,          // ours stays at `at`: a later run never pushes it back
    kCancel,        // ours, due at `at`, is called off
  };
  Action action = kNothing;
  int64_t at = 0;  // Unix time
  bool operator==(const PowerOffStep&) const = default;
};

// On battery: a shutdown `minutes` after `now`, unless ours is pending
// (`ours`, its deadline), which keeps its time; with 0 minutes, nothing.
// Battery low: one within a minute (0 minutes: at once), ours brought
// forward when it is due later, kept when earlier. Mains: ours cancelled.
PowerOffStep DecidePowerOff(PowerSignal signal, int minutes, std::optional<int64_t> ours,
                            int64_t now);

// The deadline of ours that a record holds, while that shutdown can still
// be pending: not yet passed, and no further off than the longest delay
// (a record that claims more is not believed).
std::optional<int64_t> PendingDeadline(std::optional<int64_t> recorded, int64_t now);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_POWER_OFF_DECISION_H_
