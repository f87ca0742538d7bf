/*
 * Runs StateEventDue over a table of last report, state, time and expected answer. Pairs of rows
 * one second apart pin the repeat times, and others cover a first report, a change of state and a
 * clock that went back.
 */
#include "outputs/state_event_rule.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(StateEventDue, OnChangeAndSeldomOtherwise) {
  // The rows depend only on offsets from this moment. The offsets are plain numbers, so a changed
  // repeat constant fails here: 86399 seconds is too soon for mains, 86400 is due.
  constexpr int64_t kAt = 1700000000;
  using R = StateRecord::Reported;
  const struct {
    std::optional<R> last;
    UpsState state;
    int64_t now;
    bool due;
  } cases[] = {
      {std::nullopt, UpsState::kMains, kAt, true},
      {R{UpsState::kMains, kAt}, UpsState::kMains, kAt + 300, false},
      {R{UpsState::kMains, kAt}, UpsState::kMains, kAt + 86399, false},
      {R{UpsState::kMains, kAt}, UpsState::kMains, kAt + 86400, true},
      {R{UpsState::kMains, kAt}, UpsState::kOnBattery, kAt + 60, true},
      {R{UpsState::kOnBattery, kAt}, UpsState::kOnBattery, kAt + 3599, false},
      {R{UpsState::kOnBattery, kAt}, UpsState::kOnBattery, kAt + 3600, true},
      {R{UpsState::kOnBattery, kAt}, UpsState::kBatteryLow, kAt + 60, true},
      {R{UpsState::kBatteryLow, kAt}, UpsState::kBatteryLow, kAt + 3600, true},
      {R{UpsState::kFailed, kAt}, UpsState::kFailed, kAt + 60, false},
      {R{UpsState::kNoAnswer, kAt}, UpsState::kNoAnswer, kAt + 3599, false},
      {R{UpsState::kNoAnswer, kAt}, UpsState::kNoAnswer, kAt + 3600, true},
      {R{UpsState::kNoAnswer, kAt}, UpsState::kMains, kAt + 60, true},
      {R{UpsState::kMains, kAt}, UpsState::kMains, kAt - 1, true},  // the clock went back
  };
  // `c` must stay a reference into the array: the subtraction then gives the row's index, from 0.
  for (const auto& c : cases)
    EXPECT_EQ(StateEventDue(c.last, c.state, c.now), c.due) << "case " << (&c - cases);
}

}  // namespace
}  // namespace lw
