/*
 * Holds the three functions of the decision to tables of inputs and expected results. Time is a
 * fixed number passed in, so no clock or fake environment is needed, and the cases can sit exactly
 * on the limits.
 */
#include "outputs/power_off_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace lw {
namespace {

// The fixed fields fill the first 38 characters, so b7 lands at index 38 and b0 at 45, followed by
// the closing carriage return.
std::u16string ReplyWithBits(const char16_t* bits) {
  return u"(220.5 000.0 220.5 012 50.0 13.6 30.0 " + std::u16string(bits) + u"\r";
}

// Replies with several bits set pin the order of the checks: 10010000 is a fault before it is an
// outage, and 11000100 is a self-test before it is a low battery.
TEST(PowerSignalOf, ReadsTheBitsThatMatter) {
  const struct {
    const char16_t* bits;  // b7..b0
    PowerSignal signal;
  } cases[] = {
      {u"00000000", PowerSignal::kMains},
      {u"00001001", PowerSignal::kMains},  // line-interactive, beeper on
      {u"00000100", PowerSignal::kMains},  // a self-test on mains
      {u"10000000", PowerSignal::kOnBattery},
      {u"11000000", PowerSignal::kBatteryLow},
      {u"01000000", PowerSignal::kLeaveAlone},  // recharging after the mains came back
      {u"10010000", PowerSignal::kLeaveAlone},  // a fault says more than the battery
      {u"00010000", PowerSignal::kLeaveAlone},
      {u"10000100", PowerSignal::kSelfTest},
      {u"11000100", PowerSignal::kSelfTest},
      {u"x0000000", PowerSignal::kMains},  // anything but "1" is clear
  };
  // The pointer difference is the row's index, counted from 0, which identifies a failing case.
  for (const auto& c : cases)
    EXPECT_EQ(PowerSignalOf(ReplyWithBits(c.bits)), c.signal) << "bits " << (&c - cases);
  // Tested apart from the table because ReplyWithBits cannot produce an empty reply.
  EXPECT_EQ(PowerSignalOf(u""), PowerSignal::kLeaveAlone);
}

// The rows around 60 seconds fix the battery-low limit: a deadline at kNow + 61 is brought
// forward, while one at kNow + 60 is kept. A delay of 0 stops a new shutdown on battery but leaves
// a pending one in place.
TEST(DecidePowerOff, Table) {
  constexpr int64_t kNow = 1000000;
  using Step = PowerOffStep;
  const struct {
    PowerSignal signal;
    int minutes;
    std::optional<int64_t> ours;
    // An empty {} means kNothing with a time of 0. The comparison covers both members, so the
    // right action with a wrong time still fails.
    Step step;
  } cases[] = {
      {PowerSignal::kOnBattery, 5, std::nullopt, {Step::kSchedule, kNow + 300}},
      {PowerSignal::kOnBattery, 60, std::nullopt, {Step::kSchedule, kNow + 3600}},
      {PowerSignal::kOnBattery, 5, kNow + 10, {Step::kKeep, kNow + 10}},
      {PowerSignal::kOnBattery, 0, std::nullopt, {}},
      {PowerSignal::kOnBattery, 0, kNow + 30, {Step::kKeep, kNow + 30}},
      {PowerSignal::kBatteryLow, 5, std::nullopt, {Step::kSchedule, kNow + 60}},
      {PowerSignal::kBatteryLow, 0, std::nullopt, {Step::kSchedule, kNow}},
      {PowerSignal::kBatteryLow, 5, kNow + 200, {Step::kBringForward, kNow + 60}},
      {PowerSignal::kBatteryLow, 5, kNow + 61, {Step::kBringForward, kNow + 60}},
      {PowerSignal::kBatteryLow, 5, kNow + 60, {Step::kKeep, kNow + 60}},
      {PowerSignal::kBatteryLow, 5, kNow + 5, {Step::kKeep, kNow + 5}},
      {PowerSignal::kMains, 5, kNow + 200, {Step::kCancel, kNow + 200}},
      {PowerSignal::kMains, 5, std::nullopt, {}},
      {PowerSignal::kSelfTest, 5, std::nullopt, {}},
      {PowerSignal::kSelfTest, 5, kNow + 200, {}},
      {PowerSignal::kLeaveAlone, 5, std::nullopt, {}},
      {PowerSignal::kLeaveAlone, 5, kNow + 200, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecidePowerOff(c.signal, c.minutes, c.ours, kNow), c.step) << "case " << (&c - cases);
}

// Each limit is tested on both sides: kNow passes and kNow - 1 does not; kNow + 3600, the
// 60-minute maximum in seconds, passes and kNow + 3601 does not.
TEST(PendingDeadline, BelievesOnlyWhatCanStillBePending) {
  constexpr int64_t kNow = 1000000;
  const struct {
    std::optional<int64_t> recorded;
    std::optional<int64_t> pending;
  } cases[] = {
      {std::nullopt, std::nullopt}, {kNow + 300, kNow + 300},    {kNow, kNow},
      {kNow - 1, std::nullopt},  // gone down, or called off, already
      {kNow + 3600, kNow + 3600},   {kNow + 3601, std::nullopt},  // further off than any delay
  };
  for (const auto& c : cases)
    EXPECT_EQ(PendingDeadline(c.recorded, kNow), c.pending) << "case " << (&c - cases);
}

}  // namespace
}  // namespace lw
