/*
 * Drives FollowUpState through sequences of runs on one fake machine and checks the shutdowns
 * scheduled and cancelled, the log lines, the events and the state record. Each Run call steps the
 * clock, makes a status from a bit string and collects what the run logged. What one run leaves
 * for the next passes through the fake environment, so the order of the Run calls matters.
 */
#include "outputs/state_follow_up.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "log/fake_log_run.h"
#include "outputs/state_record.h"

namespace lw {
namespace {

using Shutdown = FakeEnv::Shutdown;

// Status bits b7..b0 of each state a run may find; "" is no UPS.
constexpr const char16_t* kMains = u"00000000";
constexpr const char16_t* kBattery = u"10000000";
// b6 counts as battery low only together with b7; alone it is kRecharging.
constexpr const char16_t* kLow = u"11000000";
constexpr const char16_t* kFault = u"10010000";
// b7 is set here as in an outage, but b2 marks a self-test, which must not schedule a power-off.
constexpr const char16_t* kSelfTest = u"10000100";
// The table below expects this to schedule nothing and to cancel nothing, unlike plain mains.
constexpr const char16_t* kRecharging = u"01000000";
constexpr const char16_t* kNoUps = u"";

// The measurements stay fixed and only the bits vary, so the bits alone decide the state. kNoUps
// gives no status at all, as in a run without an accepted reply.
std::optional<AcceptedStatus> StatusWith(FakeEnv& env, const char16_t* bits) {
  if (std::u16string_view(bits).empty()) return std::nullopt;
  return AcceptedStatus{env.unix_seconds, u"COM3",
                        u"(220.5 000.0 220.5 012 50.0 13.6 30.0 " + std::u16string(bits) + u"\r"};
}

// Runs a minute apart, each with its own log writer, on one fake machine.
struct Runs {
  // Shared by all runs: files, clock and pending shutdown live on here, while Run makes a new
  // console and log writer each time.
  FakeEnv env;
  LogFiles files{u"", u"ups.log", u""};
  std::vector<std::u16string> messages;  // every run's, in order

  std::optional<int64_t> Run(const char16_t* bits, std::optional<int> minutes, bool events) {
    // The clock moves before the run, so the first run comes 60 seconds after the start time; the
    // expected deadlines count on it.
    env.unix_seconds += 60;
    Console console(env);
    LogWriter log(env, files, console);
    const std::optional<AcceptedStatus> status = StatusWith(env, bits);
    const std::vector<std::u16string> ports{u"COM3"};
    const std::optional<int64_t> pending =
        FollowUpState(env, log, files, {minutes, events}, {status, ports, false});
    for (const std::u16string& message : MessagesOf(log)) messages.push_back(message);
    return pending;
  }
  std::vector<uint16_t> EventIds() const {
    std::vector<uint16_t> ids;
    for (const SystemEvent& event : env.system_events) ids.push_back(event.id);
    return ids;
  }
};

// Each row plays its states a minute apart. With 5 minutes, a first battery run at second 60 sets
// the deadline at 360. Battery low at 180 asks for 240, which is sooner, so ours is moved; battery
// low at 300 asks for 360, which is no sooner, so ours is kept.
TEST(FollowUpState, PowerOffAgainstWhatIsPending) {
  const struct {
    const char* name;
    std::vector<const char16_t*> states;
    Shutdown pending;  // before the first run: nothing, or someone else's
    int minutes;
    std::vector<uint32_t> scheduled;  // the seconds each schedule asked for
    // Bringing ours forward takes a cancel and a new schedule, so the row with battery low and
    // then mains expects two cancels.
    std::vector<Shutdown> cancelled;
    Shutdown after;
  } cases[] = {
      {"an outage that ends in time",
       {kMains, kBattery, kBattery, kMains},
       Shutdown::kNone,
       5,
       {300},
       {Shutdown::kOurs},
       Shutdown::kNone},
      {"battery low brings ours forward",
       {kBattery, kBattery, kLow, kMains},
       Shutdown::kNone,
       5,
       {300, 60},
       {Shutdown::kOurs, Shutdown::kOurs},
       Shutdown::kNone},
      {"battery low at once", {kLow}, Shutdown::kNone, 5, {60}, {}, Shutdown::kOurs},
      {"an earlier one of ours is kept",
       {kBattery, kBattery, kBattery, kBattery, kLow},
       Shutdown::kNone,
       5,
       {300},
       {},
       Shutdown::kOurs},
      {"no UPS, a fault or a self-test touch nothing of ours",
       {kBattery, kNoUps, kFault, kSelfTest, kRecharging},
       Shutdown::kNone,
       5,
       {300},
       {},
       Shutdown::kOurs},
      {"no UPS, a fault or a self-test schedule nothing",
       {kNoUps, kFault, kSelfTest, kRecharging, kMains},
       Shutdown::kNone,
       5,
       {},
       {},
       Shutdown::kNone},
      {"0 minutes: on battery alone nothing",
       {kBattery, kBattery, kLow},
       Shutdown::kNone,
       0,
       {0},
       {},
       Shutdown::kOurs},
      {"someone else's is never cancelled",
       {kBattery, kLow, kMains},
       Shutdown::kSomeoneElses,
       5,
       {},
       {},
       Shutdown::kSomeoneElses},
      {"someone else's, mains only",
       {kMains, kMains},
       Shutdown::kSomeoneElses,
       5,
       {},
       {},
       Shutdown::kSomeoneElses},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Runs runs;
    runs.env.pending_shutdown = c.pending;
    for (const char16_t* bits : c.states) runs.Run(bits, c.minutes, false);
    EXPECT_EQ(runs.env.power_off_seconds, c.scheduled);
    EXPECT_EQ(runs.env.shutdowns_cancelled, c.cancelled);
    EXPECT_EQ(runs.env.pending_shutdown, c.after);
  }
}

TEST(FollowUpState, LogsEachDecisionAndTellsUsersTheTime) {
  Runs runs;
  // Three hours ahead of UTC, so the messages must show local time: 09:11:07 UTC appears as
  // 12:11:07.
  runs.env.local_offset_seconds = 3 * 3600;
  // 1364979907 + 60 is 09:06:07 UTC.
  EXPECT_EQ(runs.Run(kBattery, 5, false), 1364979967 + 300);
  EXPECT_EQ(runs.Run(kSelfTest, 5, false), 1364979967 + 300);
  runs.Run(kBattery, 5, false);
  // This fourth run is at 1364979907 + 240. The old deadline is still 120 seconds off, so the 60
  // seconds of battery low bring it forward.
  EXPECT_EQ(runs.Run(kLow, 5, false), 1364980147 + 60);
  EXPECT_EQ(runs.Run(kMains, 5, false), std::nullopt);
  EXPECT_EQ(runs.messages,
            (std::vector<std::u16string>{
                u"Выключение компьютера назначено на 12:11:07: нет сети, UPS работает от батареи.",
                u"UPS проводит самотестирование от батареи: это не сбой сети, выключение "
                u"компьютера не назначается и не отменяется.",
                u"Выключение компьютера уже назначено на 12:11:07, время не меняется.",
                u"Выключение компьютера перенесено с 12:11:07 на 12:10:07: батарея UPS разряжена.",
                u"Выключение компьютера, назначенное на 12:10:07, отменено: питание от сети "
                u"восстановлено.",
            }));
  EXPECT_EQ(runs.env.power_off_messages[0],
            u"Нет сети, компьютер работает от батареи UPS. Компьютер будет выключен в 12:11:07. "
            u"Сохраните работу и закройте программы.");
}

TEST(FollowUpState, RefusalsAreLoggedWithTheSystemsText) {
  Runs runs;
  runs.env.pending_shutdown = Shutdown::kSomeoneElses;
  runs.Run(kBattery, 5, false);
  runs.env.pending_shutdown = Shutdown::kNone;
  runs.env.power_off_error = 5;
  runs.Run(kBattery, 5, false);
  EXPECT_EQ(runs.messages,
            (std::vector<std::u16string>{
                u"Выключение или перезагрузка компьютера уже назначены не этой программой: их "
                u"время не меняется.",
                u"Не удалось назначить выключение компьютера: Error 5",
            }));
  // Nothing of ours is pending after either, so mains cancel nothing.
  runs.env.power_off_error = 0;
  // A shutdown is pending again, so a cancel here would show that a failed attempt had been
  // recorded as ours.
  runs.env.pending_shutdown = Shutdown::kSomeoneElses;
  runs.Run(kMains, 5, false);
  EXPECT_TRUE(runs.env.shutdowns_cancelled.empty());
}

// An administrator's shutdown /a leaves nothing for the mains to cancel,
// and nothing of ours to keep; battery low still powers off in time.
TEST(FollowUpState, OursCalledOffByHand) {
  Runs runs;
  runs.Run(kBattery, 5, false);
  // Only the machine's shutdown goes; the record still names 09:11:07, which is how the next run
  // can tell that ours was called off.
  runs.env.pending_shutdown = Shutdown::kNone;
  EXPECT_EQ(runs.Run(kMains, 5, false), std::nullopt);
  EXPECT_EQ(runs.messages.back(),
            u"Выключение компьютера, назначенное на 09:11:07, уже отменено раньше (например, "
            u"командой shutdown /a).");
  // The mains run dropped the old deadline, so this one schedules 300 seconds anew. After the
  // second call-off, battery low schedules 60, although the record still names a deadline.
  runs.Run(kBattery, 5, false);
  runs.env.pending_shutdown = Shutdown::kNone;
  runs.Run(kLow, 5, false);
  EXPECT_EQ(runs.env.power_off_seconds, (std::vector<uint32_t>{300, 300, 60}));
  EXPECT_EQ(runs.env.pending_shutdown, Shutdown::kOurs);
}

// Without a record of ours, a pending shutdown is someone else's.
TEST(FollowUpState, DamagedOrMissingRecordMeansNothingOfOurs) {
  // "1x" fails because a time must be digits only, and "garbage" because it lacks the first line
  // and the final line end.
  for (const char* left : {"", "linewatcher state 1\npower_off 1x\n", "garbage"}) {
    SCOPED_TRACE(left);
    Runs runs;
    runs.Run(kBattery, 5, false);
    const std::u16string path = runs.env.Path(u"ups.log.state");
    ASSERT_TRUE(runs.env.files.count(path));
    if (*left)
      runs.env.files[path] = left;
    else
      runs.env.files.erase(path);
    runs.Run(kMains, 5, false);
    EXPECT_TRUE(runs.env.shutdowns_cancelled.empty());
    EXPECT_EQ(runs.env.pending_shutdown, Shutdown::kOurs);
  }
}

// A record there but unreadable for a run is not overwritten: the run
// after it still knows the shutdown as ours and cancels it.
TEST(FollowUpState, UnreadableRecordIsLeftAsItIs) {
  Runs runs;
  runs.Run(kBattery, 5, false);
  const std::u16string path = runs.env.Path(u"ups.log.state");
  const std::string record = runs.env.files.at(path);
  runs.env.unreadable_files.insert(path);
  runs.Run(kBattery, 5, false);
  runs.Run(kMains, 5, false);
  EXPECT_EQ(runs.env.files.at(path), record);
  EXPECT_TRUE(runs.env.shutdowns_cancelled.empty());
  EXPECT_EQ(runs.messages.back(),
            u"Файл \"" + path + u"\" не удалось прочитать, он оставлен как есть.");
  runs.env.unreadable_files.clear();
  // This run is 180 seconds after the first, inside its 300-second delay, so the recorded deadline
  // is still ahead and can be cancelled.
  runs.Run(kMains, 5, false);
  EXPECT_EQ(runs.env.shutdowns_cancelled.size(), 1u);
  EXPECT_EQ(runs.env.pending_shutdown, Shutdown::kNone);
}

// A record that claims a shutdown further off than any delay is not ours.
TEST(FollowUpState, RecordBeyondTheLongestDelayIsNotBelieved) {
  Runs runs;
  runs.env.pending_shutdown = Shutdown::kSomeoneElses;
  // Run moves the clock on by 60 seconds first, so the deadline is 3601 seconds ahead when the
  // record is read, one second more than an hour.
  runs.env.files[runs.env.Path(u"ups.log.state")] =
      StateRecordText({runs.env.unix_seconds + 60 + 3601, std::nullopt});
  runs.Run(kMains, 5, false);
  EXPECT_TRUE(runs.env.shutdowns_cancelled.empty());
}

TEST(FollowUpState, EventsOnChange) {
  Runs runs;
  for (int i = 0; i < 10; ++i) runs.Run(kMains, std::nullopt, true);
  runs.Run(kBattery, std::nullopt, true);
  runs.Run(kBattery, std::nullopt, true);
  runs.Run(kMains, std::nullopt, true);
  EXPECT_EQ(runs.EventIds(), (std::vector<uint16_t>{1001, 1002, 1001}));
  // The next run adds another 60, so 86460 seconds have passed since the last mains report, and
  // the repeat is due from 86400.
  runs.env.unix_seconds += 24 * 3600;
  runs.Run(kMains, std::nullopt, true);
  EXPECT_EQ(runs.EventIds().size(), 4u);
}

TEST(FollowUpState, PowerOffEventsBesideTheState) {
  Runs runs;
  runs.Run(kBattery, 5, true);
  runs.Run(kLow, 5, true);
  runs.Run(kMains, 5, true);
  // Within a run the state's event comes before the power-off's: 1002 then 1007 as the shutdown is
  // scheduled, 1003 then 1007 as battery low brings it forward, 1001 then 1008 as mains cancel it.
  EXPECT_EQ(runs.EventIds(), (std::vector<uint16_t>{1002, 1007, 1003, 1007, 1001, 1008}));
  EXPECT_EQ(
      runs.env.system_events[1].inserts,
      (std::vector<std::u16string>{u"09:11:07", u"нет сети, UPS работает от батареи", u"COM3"}));
}

// A state the log refused is reported again by the next run.
TEST(FollowUpState, RefusedStateEventIsTriedAgain) {
  Runs runs;
  runs.env.refuse_system_events = true;
  runs.Run(kMains, std::nullopt, true);
  runs.env.refuse_system_events = false;
  runs.Run(kMains, std::nullopt, true);
  EXPECT_EQ(runs.EventIds(), (std::vector<uint16_t>{1001}));
}

TEST(FollowUpState, WithoutEitherOptionNoRecord) {
  Runs runs;
  runs.Run(kBattery, std::nullopt, false);
  // Minutes are given this time, but without power-off support the call returns before it touches
  // the record.
  runs.env.power_off_available = false;
  runs.Run(kBattery, 5, false);  // a build without power-off
  EXPECT_TRUE(runs.env.files.empty());
  EXPECT_TRUE(runs.env.power_off_seconds.empty());
}

}  // namespace
}  // namespace lw
