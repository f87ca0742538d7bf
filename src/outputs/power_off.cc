/*
 * Turns one step into calls on Env, lines of the log and, when a shutdown is set or called off, an
 * event. CarryOutPowerOff makes a Carrier for a single step, and Take passes the step to the
 * method for its action. Those methods share done_, which starts from the caller's deadline and is
 * changed as the system's answers come in. Bringing a shutdown forward is a cancel followed by the
 * same scheduling that a new shutdown uses.
 */
#include "outputs/power_off.h"

#include <algorithm>

#include "outputs/run_events.h"
#include "platform/text.h"

namespace lw {
namespace {

// 7 becomes "07" and 23 stays "23".
std::u16string TwoDigitText(int n) { return (n < 10 ? u"0" : u"") + DecimalText(n); }

// Each signal but kBatteryLow gets the on-battery wording, which fits because DecidePowerOff
// schedules or brings forward for kOnBattery and kBatteryLow alone.
std::u16string ReasonOf(PowerSignal signal) {
  return signal == PowerSignal::kBatteryLow ? u"батарея UPS разряжена"
                                            : u"нет сети, UPS работает от батареи";
}

// What the users logged on read in the system's shutdown notice.
std::u16string NoticeOf(PowerSignal signal, const std::u16string& time) {
  // The choice between the two literals yields a pointer, so the next piece has to be a
  // std::u16string for + to join them.
  return (signal == PowerSignal::kBatteryLow ? u"Батарея UPS разряжена."
                                             : u"Нет сети, компьютер работает от батареи UPS.") +
         std::u16string(u" Компьютер будет выключен в ") + time +
         u". Сохраните работу и закройте программы.";
}

void LogRefused(Env& env, LogWriter& log, std::u16string_view what,
                const PowerOffOutcome& outcome) {
  log.WriteLog(std::u16string(what) + u": " + SystemErrorText(env, outcome.error), false);
}

class Carrier {
 public:
  Carrier(Env& env, LogWriter& log, PowerSignal signal, std::optional<int64_t> ours,
          const std::u16string& port)
      : env_(env), log_(log), signal_(signal), port_(port) {
    // A path that changes nothing hands this deadline back, so the caller still knows of the
    // shutdown that is pending.
    done_.ours = ours;
  }

  PowerOffDone Take(const PowerOffStep& step) {
    switch (step.action) {
      case PowerOffStep::kSchedule: Schedule(step.at, nullptr); break;
      case PowerOffStep::kBringForward: BringForward(step.at); break;
      case PowerOffStep::kKeep:
        log_.WriteLog(
            u"Выключение компьютера уже назначено на " + Time(step.at) + u", время не меняется.",
            false);
        break;
      case PowerOffStep::kCancel: Cancel(step.at); break;
      case PowerOffStep::kNothing: Untouched(); break;
    }
    return done_;
  }

 private:
  std::u16string Time(int64_t at) { return ClockText(env_, at); }

  // `before`: the deadline of ours that this one replaces.
  void Schedule(int64_t at, const int64_t* before) {
    const std::u16string time = Time(at);
    // A deadline already passed gives 0, an immediate shutdown. Without the max, 5 seconds late
    // would be -5, which the cast to uint32_t turns into 4294967291 seconds.
    const int64_t seconds = std::max<int64_t>(0, at - env_.UnixSeconds());
    const PowerOffOutcome outcome =
        env_.SchedulePowerOff(static_cast<uint32_t>(seconds), NoticeOf(signal_, time));
    // The deadline and the event are set on success alone. In the other two outcomes done_.ours
    // stays as it was on entry, which is empty after BringForward and for a kSchedule step from
    // DecidePowerOff.
    if (outcome.state == PowerOffOutcome::kDone) {
      done_.ours = at;
      done_.event = PowerOffScheduledEvent(time, ReasonOf(signal_), port_);
      log_.WriteLog((before ? u"Выключение компьютера перенесено с " + Time(*before) + u" на "
                            : std::u16string(u"Выключение компьютера назначено на ")) +
                        time + u": " + ReasonOf(signal_) + u".",
                    false);
    } else if (outcome.state == PowerOffOutcome::kOtherPending) {
      log_.WriteLog(
          u"Выключение или перезагрузка компьютера уже назначены не этой программой: "
          u"их время не меняется.",
          false);
    } else {
      LogRefused(env_, log_, u"Не удалось назначить выключение компьютера", outcome);
    }
  }

  // Windows keeps one pending shutdown: ours is called off, then the
  // earlier one asked for.
  void BringForward(int64_t at) {
    // Needs a pending deadline, which DecidePowerOff guarantees for kBringForward. It is copied
    // because done_.ours is reset below while Schedule still needs the old time for its log line.
    const int64_t before = *done_.ours;
    const PowerOffOutcome outcome = env_.CancelPowerOff();
    // With none pending (an administrator's shutdown /a), the earlier one
    // is still due.
    if (outcome.state != PowerOffOutcome::kDone && outcome.state != PowerOffOutcome::kNonePending) {
      // The old shutdown was not called off, so its deadline stays in done_ and no new one is
      // asked for.
      LogRefused(env_, log_, u"Не удалось перенести выключение компьютера на " + Time(at), outcome);
      return;
    }
    // Cleared before the new request: if Schedule is then refused, the result must not report a
    // shutdown that has already been called off.
    done_.ours.reset();
    Schedule(at, &before);
  }

  void Cancel(int64_t at) {
    const PowerOffOutcome outcome = env_.CancelPowerOff();
    // The shutdown is already gone, so the deadline is dropped, but no event is reported because
    // this run cancelled nothing.
    if (outcome.state == PowerOffOutcome::kNonePending) {
      done_.ours.reset();
      log_.WriteLog(u"Выключение компьютера, назначенное на " + Time(at) +
                        u", уже отменено раньше (например, командой shutdown /a).",
                    false);
      return;
    }
    // After a refusal the deadline is kept, as the shutdown may still be pending.
    if (outcome.state != PowerOffOutcome::kDone) {
      LogRefused(env_, log_, u"Не удалось отменить выключение компьютера", outcome);
      return;
    }
    done_.ours.reset();
    done_.event = PowerOffCancelledEvent(Time(at), port_);
    log_.WriteLog(u"Выключение компьютера, назначенное на " + Time(at) +
                      u", отменено: питание от сети восстановлено.",
                  false);
  }

  // A self-test is logged whether or not a shutdown is pending. Otherwise there is a line only
  // when ours still stands, so a run on mains with nothing pending logs nothing here.
  void Untouched() {
    if (signal_ == PowerSignal::kSelfTest)
      log_.WriteLog(
          u"UPS проводит самотестирование от батареи: это не сбой сети, "
          u"выключение компьютера не назначается и не отменяется.",
          false);
    else if (done_.ours)
      log_.WriteLog(u"Выключение компьютера остаётся назначенным на " + Time(*done_.ours) + u".",
                    false);
  }

  Env& env_;
  LogWriter& log_;
  const PowerSignal signal_;
  // Held by reference like env_ and log_, so the caller's string must outlive the Carrier; the
  // temporary in CarryOutPowerOff ends with its own statement.
  const std::u16string& port_;
  PowerOffDone done_;
};

}  // namespace

// The date is left out, so a deadline after midnight shows just its time of day.
std::u16string ClockText(Env& env, int64_t unix_seconds) {
  const LocalTime t = env.LocalTimeAt(unix_seconds);
  return TwoDigitText(t.hour) + u":" + TwoDigitText(t.minute) + u":" + TwoDigitText(t.second);
}

PowerOffDone CarryOutPowerOff(Env& env, LogWriter& log, const PowerOffStep& step,
                              PowerSignal signal, std::optional<int64_t> ours,
                              const std::u16string& port) {
  return Carrier(env, log, signal, ours, port).Take(step);
}

}  // namespace lw
