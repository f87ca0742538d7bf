/*
 * Turns a status reply into one UpsState by testing its bits in turn, the first match winning.
 */
#include "ups/ups_state.h"

#include "ups/status_bits.h"
#include "ups/status_reply.h"

namespace lw {

UpsState StateOfReply(std::u16string_view reply) {
  if (reply.empty()) return UpsState::kNoAnswer;
  if (BitIsSet(reply, kUpsFailedBit)) return UpsState::kFailed;
  // Tested before utility fail: with both bits set the result is kBatteryLow.
  if (BitIsSet(reply, kBatteryLowBit)) return UpsState::kBatteryLow;
  if (BitIsSet(reply, kUtilityFailBit)) return UpsState::kOnBattery;
  return UpsState::kMains;
}

}  // namespace lw
