#include "serial/command_exchange.h"

#include <optional>
#include <string>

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

// The count of bytes waiting, or nothing when the poll failed. Line
// errors the port reports are logged.
std::optional<uint32_t> PollBytesWaiting(Env& env, LogWriter& log, SerialPort& port) {
  PortStatus status;
  if (!port.Poll(status)) {
    log.WriteLog(
        u"Ошибка получения ClearCommError ErrorCode=\"" + DecimalText(env.LastErrorCode()) + u"\"",
        false);
    return std::nullopt;
  }
  if (status.line_errors != 0)
    log.WriteLog(u"ClearCommError.lpErrors = \"" + DecimalText(status.line_errors) + u"\"!", false);
  return status.bytes_waiting;
}

// Appends what the port holds to `reply`, one character per byte; false
// when the read failed.
bool ReadWaiting(LogWriter& log, SerialPort& port, const std::u16string& quoted,
                 std::u16string& reply) {
  std::string bytes;
  if (!port.Read(kTransferBufferSize, bytes)) {
    log.WriteLog(u"Ошибка при приеме ответа команды " + quoted, false);
    return false;
  }
  for (unsigned char byte : bytes) reply.push_back(byte);
  return true;
}

// Collects the reply to a command just written, a pass every 50 ms, until
// a poll finds nothing waiting or a limit stops it. A failed poll reads
// nothing, as its count is unknown, and ends nothing either: the last
// count stands, and only the limits end a run of failures.
void ReceiveReply(Env& env, LogWriter& log, SerialPort& port, const std::u16string& quoted,
                  const ExchangeLimits& limits, std::u16string& reply) {
  const uint64_t written_at = env.MonotonicMilliseconds();
  env.Sleep(kExchangePauseMs);
  uint32_t bytes_waiting = 0;
  int failures_in_a_row = 0;
  for (;;) {
    env.Sleep(kExchangePauseMs);
    if (const std::optional<uint32_t> waiting = PollBytesWaiting(env, log, port)) {
      failures_in_a_row = 0;
      bytes_waiting = *waiting;
      if (bytes_waiting != 0 && !ReadWaiting(log, port, quoted, reply)) ++failures_in_a_row;
    } else {
      ++failures_in_a_row;
    }
    if (bytes_waiting == 0) return;
    const std::u16string reason = LimitReached(limits, reply.size(), failures_in_a_row,
                                               env.MonotonicMilliseconds() - written_at);
    if (!reason.empty()) {
      log.WriteLog(u"Прием ответа команды " + quoted + u" прерван: " + reason, false);
      return;
    }
  }
}

}  // namespace

void SendUpsCommand(Env& env, LogWriter& log, SerialPort& port, const std::u16string& command,
                    std::u16string& reply, const ExchangeLimits& limits) {
  if (command.empty()) return;
  reply.clear();
  const std::u16string quoted = u"\"" + command + u"\"";
  // "комманды" is kept on purpose: logs and users match the line.
  log.WriteLog(u"Отправка комманды " + quoted + u"...", false);
  if (WriteCommand(port, command))
    ReceiveReply(env, log, port, quoted, limits, reply);
  else
    log.WriteLog(u"Ошибка при отправке команды " + quoted, false);
  log.WriteLog(u"Получен ответ \"" + reply + u"\"", false);
}

}  // namespace lw
