#include "ups/ups_dialogue.h"

#include <memory>

#include "platform/text.h"
#include "serial/command_exchange.h"
#include "serial/port_discovery.h"
#include "ups/status_bits.h"
#include "ups/status_query.h"
#include "ups/status_reply.h"

namespace lw {
namespace {

// 2400 baud, 8 data bits, no parity, one stop bit.
constexpr LineSettings kLine{2400, 8, LineSettings::Parity::kNone, LineSettings::StopBits::kOne};
constexpr uint32_t kQueueSize = 1024;
constexpr uint32_t kReadTimeoutMs = 20;
// A line that stops taking bytes (flow control held off for good) must not
// hold the run.
constexpr uint32_t kWriteTimeoutMs = 10000;

// Each step of the port set-up, and what is logged when it fails.
bool SetUpPort(SerialPort& port, LogWriter& log, const std::u16string& quoted_name) {
  const struct {
    bool (*run)(SerialPort&);
    const char16_t* failure;
  } steps[] = {
      {[](SerialPort& p) { return p.ReadLineSettings(); }, u"Не удалось получить настройки порта "},
      {[](SerialPort& p) { return p.WriteLineSettings(kLine); },
       u"Не удалось установить настройки порта "},
      {[](SerialPort& p) { return p.SetQueueSizes(kQueueSize, kQueueSize); },
       u"Не удалось настроить буферы ввода и вывода порта "},
      {[](SerialPort& p) { return p.ReadTimeouts(); }, u"Не удалось получить таймауты порта "},
      {[](SerialPort& p) {
         return p.WriteTimeouts({kReadTimeoutMs, kReadTimeoutMs, kReadTimeoutMs, kWriteTimeoutMs});
       },
       u"Не удалось установить таймауты порта "},
      // "буфферов" is kept on purpose: logs and users match the line.
      {[](SerialPort& p) { return p.Purge(); }, u"Не удался сброс буфферов и очередей порта "},
  };
  for (const auto& step : steps) {
    if (!step.run(port)) {
      log.WriteLog(step.failure + quoted_name + u"!", false);
      return false;
    }
  }
  return true;
}

}  // namespace

DialogueOutcome GetUpsStatus(UpsContext& context, const std::u16string& port_name) {
  LogWriter& log = context.log;
  const UpsRequest& request = context.request;
  const std::u16string quoted_name = u"\"" + port_name + u"\"";
  DialogueOutcome outcome;
  std::unique_ptr<SerialPort> port;
  try {
    log.WriteLog(u"Попытка связи через " + quoted_name + u" ...", false);
    port = OpenPort(context.ports, log, port_name);
    if (!port || !SetUpPort(*port, log, quoted_name)) return outcome;

    PortSession session{port_name, *port};
    const std::optional<std::u16string> status = RequestUpsStatus(context, session);
    if (!status) return outcome;
    outcome.answered = true;

    std::u16string reply;
    if (BitIsSet(*status, kBeeperBit) && request.beeper_off) {
      // "комманду" is kept on purpose: logs and users match the line.
      log.WriteLog(u"Beeper UPS включен, посылаем комманду на отключение!", true);
      SendUpsCommand(context.env, log, *port, u"Q\r", reply);
      outcome.beeper_silenced = true;
    }
    // The status request alone is never sent as a command of its own.
    const bool command_due = !request.command.empty() && AsciiLower(Trim(request.command)) != u"q1";
    if (command_due) {
      SendUpsCommand(context.env, log, *port, request.command, reply);
      outcome.command_sent = true;
    }
    if (request.beeper_off || command_due) RequestUpsStatus(context, session);
  } catch (...) {
    port.reset();
    log.WriteLog(u"Исключение в GetUpsStatus(" + port_name + u")!", false);
    log.WriteLog(SystemErrorText(context.env, context.env.LastErrorCode()), false);
  }
  return outcome;
}

}  // namespace lw
