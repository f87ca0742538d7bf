#include "serial/command_exchange.h"

#include "platform/text.h"

namespace lw {
namespace {

// Sends the command in pieces that fit the transfer buffer.
bool WriteCommand(SerialPort& port, const std::u16string& command) {
  for (size_t start = 0; start < command.size(); start += kTransferBufferSize) {
    std::string piece;
    for (size_t i = start; i < command.size() && i < start + kTransferBufferSize; ++i)
      piece.push_back(static_cast<char>(command[i] & 0xFF));
    if (!port.Write(piece)) return false;
  }
  return true;
}

// Why the reception must stop now, or nothing when it may go on.
std::u16string LimitReached(const ExchangeLimits& limits, size_t reply_chars, int failures,
                            uint64_t ms_after_write) {
  if (reply_chars >= limits.max_reply_chars)
    return u"ответ длиннее " + DecimalText(limits.max_reply_chars) + u" символов!";
  if (failures >= limits.max_failures_in_a_row)
    return DecimalText(static_cast<uint64_t>(failures)) + u" ошибок подряд!";
  if (ms_after_write >= limits.max_ms_after_write)
    return u"прошло " + DecimalText(limits.max_ms_after_write / 1000) + u" секунд!";
  return {};
}

}  // namespace

void SendUpsCommand(Env& env, LogWriter& log, SerialPort& port, const std::u16string& command,
                    std::u16string& reply, const ExchangeLimits& limits) {
  if (command.empty()) return;
  reply.clear();
  const std::u16string quoted = u"\"" + command + u"\"";
  // "комманды" is kept on purpose: logs and users match the line.
  log.WriteLog(u"Отправка комманды " + quoted + u"...", false);

  if (!WriteCommand(port, command)) {
    log.WriteLog(u"Ошибка при отправке команды " + quoted, false);
  } else {
    const uint64_t written_at = env.MonotonicMilliseconds();
    env.Sleep(kExchangePauseMs);
    uint32_t bytes_waiting = 0;
    int failures_in_a_row = 0;
    for (;;) {
      env.Sleep(kExchangePauseMs);
      PortStatus status;
      const bool polled = port.Poll(status);
      if (!polled) {
        // No read in this pass, since the count of an earlier poll says
        // nothing about the queue now. Whether reception goes on is still
        // that last count's to say: a failed poll alone does not end it;
        // the limits below do.
        ++failures_in_a_row;
        log.WriteLog(u"Ошибка получения ClearCommError ErrorCode=\"" +
                         DecimalText(env.LastErrorCode()) + u"\"",
                     false);
      } else {
        failures_in_a_row = 0;
        if (status.line_errors != 0)
          log.WriteLog(u"ClearCommError.lpErrors = \"" + DecimalText(status.line_errors) + u"\"!",
                       false);
        bytes_waiting = status.bytes_waiting;
      }
      if (polled && bytes_waiting != 0) {
        std::string bytes;
        if (port.Read(kTransferBufferSize, bytes)) {
          failures_in_a_row = 0;
          for (unsigned char byte : bytes) reply.push_back(byte);
        } else {
          ++failures_in_a_row;
          log.WriteLog(u"Ошибка при приеме ответа команды " + quoted, false);
        }
      }
      if (bytes_waiting == 0) break;
      const std::u16string reason = LimitReached(limits, reply.size(), failures_in_a_row,
                                                 env.MonotonicMilliseconds() - written_at);
      if (!reason.empty()) {
        log.WriteLog(u"Прием ответа команды " + quoted + u" прерван: " + reason, false);
        break;
      }
    }
  }
  log.WriteLog(u"Получен ответ \"" + reply + u"\"", false);
}

}  // namespace lw
