// The eight status bits of the reply, b7..b0 in the order the reply sends
// them: one table for the status report, the metrics file and the status
// page, so that none of them can put the bits in another order.
#ifndef LINEWATCHER_UPS_STATUS_BITS_H_
#define LINEWATCHER_UPS_STATUS_BITS_H_

#include <cstddef>

namespace lw {

struct StatusBit {
  const char16_t* label;     // the report's English label, e.g. "Utility"
  const char16_t* set;       // the report's text for "1", e.g. "1=Fail !"
  const char16_t* clear;     // the report's text for "0"
  const char16_t* name_set;  // what "1" means, in the guide's Russian words
  const char16_t* name_clear;
  const char* flag;  // the metrics file's flag label
};

inline constexpr size_t kStatusBitCount = 8;
extern const StatusBit kStatusBits[kStatusBitCount];

// Where each bit that the program acts on stands in the table.
inline constexpr size_t kUtilityFailBit = 0;
inline constexpr size_t kBatteryLowBit = 1;
inline constexpr size_t kUpsFailedBit = 3;
inline constexpr size_t kSelfTestBit = 5;
inline constexpr size_t kBeeperBit = 7;

}  // namespace lw

#endif  // LINEWATCHER_UPS_STATUS_BITS_H_
