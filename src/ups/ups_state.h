// The state a UPS is in, as one word for people: the status page's
// headline and the event a run reports both take it from here, so that
// they never disagree.
#ifndef LINEWATCHER_UPS_UPS_STATE_H_
#define LINEWATCHER_UPS_UPS_STATE_H_

#include <string_view>

namespace lw {

// In the order of precedence: a failed UPS says more than a low battery,
// which says more than running on battery; kNoAnswer when no UPS answered.
enum class UpsState { kFailed, kBatteryLow, kOnBattery, kMains, kNoAnswer };

// The state an accepted status reply shows; kNoAnswer for an empty reply
// (no UPS answered).
UpsState StateOfReply(std::u16string_view reply);

}  // namespace lw

#endif  // LINEWATCHER_UPS_UPS_STATE_H_
