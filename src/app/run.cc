#include "app/run.h"

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/options.h"
#include "app/run_settings.h"
#include "app/ups_search.h"
#include "app/usage_text.h"
#include "log/console.h"
#include "log/log_writer.h"
#include "outputs/power_off_decision.h"
#include "outputs/run_outputs.h"
#include "platform/text.h"

namespace lw {
namespace {

// A banner or usage line that standard output refuses is lost, and that is
// all: with no one reading the console the run still has its work to do.
void Print(Console& console, const std::u16string& line, bool line_end) {
  if (line_end)
    console.WriteLine(line);
  else
    console.Write(line);
  console.Flush();
}

bool HelpIsDue(const std::vector<std::u16string>& arguments, const RunSettings& settings) {
  return settings.help || arguments.empty() ||
         (!BeeperOffRequested(settings) && settings.ups_command.empty());
}

// What power_off= asks, or why it asks nothing: told once, at the start.
void LogPowerOffLine(Env& env, LogWriter& log, const RunSettings& settings) {
  if (!settings.power_off) return;
  const std::optional<int> minutes = settings.outputs.power_off_minutes;
  if (!minutes)
    log.WriteLog(u"Значение power_off=\"" + *settings.power_off +
                     u"\" не подходит: нужно число минут от 0 до " +
                     DecimalText(kMaxPowerOffMinutes) + u", выключение компьютера не включено.",
                 false);
  else if (!env.PowerOffAvailable())
    log.WriteLog(
        u"Выключение компьютера по состоянию UPS (power_off=) есть только в Windows: "
        u"здесь оно не действует.",
        false);
  else if (*minutes == 0)
    log.WriteLog(u"Выключить компьютер сразу, когда батарея UPS разрядится.", false);
  else
    log.WriteLog(u"Выключить компьютер через " + DecimalText(*minutes) +
                     u" мин. работы от батареи UPS, при разряде батареи - в течение минуты.",
                 false);
}

void LogStartLines(Env& env, LogWriter& log, const RunSettings& settings) {
  log.WriteLog(std::u16string(46, u'-'), false);
  log.WriteLog(u"Начало работы ...", false);
  if (!settings.use_port.empty())
    log.WriteLog(u"По возможности, использовать порт \"" + settings.use_port + u"\".", false);
  if (BeeperOffRequested(settings)) log.WriteLog(u"Отключить beeper UPS, если включен.", false);
  if (!settings.ups_command.empty())
    // "Комманда" is kept on purpose: logs and users match the line.
    log.WriteLog(u"Комманда UPS \"" + settings.ups_command + u"\".", false);
  LogPowerOffLine(env, log, settings);
}

// Said after the start lines, which stay together; the lock itself was
// taken (or given up) before the log was loaded.
void LogLockTrouble(LogWriter& log, LogWriter::LockOutcome lock) {
  const std::u16string quoted_log = u"Журнал \"" + log.ActivityLogPath() + u"\"";
  if (lock == LogWriter::LockOutcome::kBusy)
    log.WriteLog(quoted_log + u" занят другим запуском дольше " + DecimalText(kLockWaitMs / 1000) +
                     u" секунд, продолжаем без блокировки!",
                 false);
  if (lock == LogWriter::LockOutcome::kUnavailable)
    log.WriteLog(quoted_log + u" не удалось заблокировать, продолжаем без блокировки!", false);
}

}  // namespace

int RunProgram(Env& env, SerialPorts& ports) {
  RunSettings settings;
  std::vector<std::u16string> PortCandidates;
  Console console(env);
  LogWriter log(env, settings.files, console);
  RunOutputs outputs(env, settings.files, log, settings.outputs);
  RunStatus status(env, outputs);

  try {
    const std::vector<std::u16string> arguments = ProgramArguments(env.ReadCommandLine());
    ReadArguments(arguments, settings);
    // The arguments alone decide, so a work run can hold the log before it
    // loads it: a run that overlaps it then finds this run's lines there.
    settings.help = HelpIsDue(arguments, settings);
    // The banner comes first: waiting for the lock may take a minute, and
    // the console shows at once whose run it is.
    for (const std::u16string& line : BannerLines()) Print(console, line, true);
    const LogWriter::LockOutcome lock =
        settings.help ? LogWriter::LockOutcome::kHeld : log.LockActivityLog();
    log.LoadActivityLog();

    if (settings.help) {
      const auto& usage = UsageLines();
      for (size_t i = 0; i < usage.size(); ++i) Print(console, usage[i], i + 1 < usage.size());
      env.Sleep(kHelpPauseMs);
    } else {
      const std::u16string malformed_readers = TakeMalformedReaders(settings.outputs);
      LogStartLines(env, log, settings);
      LogLockTrouble(log, lock);
      if (!malformed_readers.empty())
        log.WriteLog(u"Параметр html_readers=\"" + malformed_readers +
                         u"\" не является SID (вида S-1-5-32-545), право чтения страницы не дано!",
                     false);
      settings.ups_command = ApplyEscapes(settings.ups_command);
      UpsContext context{env, ports, log, status, {}};
      // Everything the run does with what it found comes before its end
      // line, which is the last line of a work run.
      outputs.RunEnded(FindUps(context, settings, PortCandidates));
      log.WriteLog(u"Завершение работы ...", false);
    }
  } catch (...) {
    log.WriteLog(u"Исключение в главном потоке программы!", false);
    log.WriteLog(SystemErrorText(env, env.LastErrorCode()), false);
    if (!settings.help) outputs.RunBrokenOff(status.last());
  }

  log.ReleaseLists();
  PortCandidates.clear();
  env.Sleep(kFinalPauseMs);
  console.FlushAtExit();
  return 0;
}

}  // namespace lw
