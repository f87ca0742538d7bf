#include "ups/ups_state.h"

#include "ups/status_bits.h"
#include "ups/status_reply.h"

namespace lw {

UpsState StateOfReply(std::u16string_view reply) {
  if (reply.empty()) return UpsState::kNoAnswer;
  const std::u16string_view bits = FieldText(reply, kStatusBitsField);
  if (bits[kUpsFailedBit] == u'1') return UpsState::kFailed;
  if (bits[kBatteryLowBit] == u'1') return UpsState::kBatteryLow;
  if (bits[kUtilityFailBit] == u'1') return UpsState::kOnBattery;
  return UpsState::kMains;
}

}  // namespace lw
