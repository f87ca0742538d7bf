/*
 * Decides in two stages that keep no state: a reply becomes a signal, then the signal, the delay
 * and the pending deadline become one step. PendingDeadline filters a recorded deadline by the
 * clock.
 */
#include "outputs/power_off_decision.h"

#include <algorithm>

#include "ups/status_bits.h"
#include "ups/status_reply.h"

namespace lw {

PowerSignal PowerSignalOf(std::u16string_view reply) {
  // The fault bit is tested first, so it outranks an outage or a self-test in the same reply.
  if (reply.empty() || BitIsSet(reply, kUpsFailedBit)) return PowerSignal::kLeaveAlone;
  const bool low = BitIsSet(reply, kBatteryLowBit);
  // A low battery on mains is not kMains, so it does not cancel a pending shutdown.
  if (!BitIsSet(reply, kUtilityFailBit))
    return low ? PowerSignal::kLeaveAlone : PowerSignal::kMains;
  // The UPS's self-test runs the load on battery: no outage.
  if (BitIsSet(reply, kSelfTestBit)) return PowerSignal::kSelfTest;
  return low ? PowerSignal::kBatteryLow : PowerSignal::kOnBattery;
}

PowerOffStep DecidePowerOff(PowerSignal signal, int minutes, std::optional<int64_t> ours,
                            int64_t now) {
  switch (signal) {
    case PowerSignal::kLeaveAlone:
    case PowerSignal::kSelfTest: break;
    case PowerSignal::kMains:
      if (ours) return {PowerOffStep::kCancel, *ours};
      break;
    case PowerSignal::kOnBattery:
      if (ours) return {PowerOffStep::kKeep, *ours};
      if (minutes > 0) return {PowerOffStep::kSchedule, now + int64_t{minutes} * 60};
      break;
    case PowerSignal::kBatteryLow: {
      // 5 minutes is cut to 1, giving now + 60; 0 gives now itself.
      const int64_t soon = now + std::min(minutes, 1) * 60;
      if (!ours) return {PowerOffStep::kSchedule, soon};
      if (*ours <= soon) return {PowerOffStep::kKeep, *ours};
      return {PowerOffStep::kBringForward, soon};
    }
  }
  return {};
}

std::optional<int64_t> PendingDeadline(std::optional<int64_t> recorded, int64_t now) {
  // Both ends are inclusive: a deadline equal to now, or exactly 3600 seconds ahead, is kept.
  if (!recorded || *recorded < now || *recorded > now + int64_t{kMaxPowerOffMinutes} * 60)
    return std::nullopt;
  return recorded;
}

}  // namespace lw
