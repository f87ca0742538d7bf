// One command to the UPS and whatever it sends back until the line falls
// quiet.
#ifndef LINEWATCHER_SERIAL_COMMAND_EXCHANGE_H_
#define LINEWATCHER_SERIAL_COMMAND_EXCHANGE_H_

#include <string>

#include "log/log_writer.h"
#include "platform/env.h"
#include "serial/serial_port.h"

namespace lw {

// Limits of one exchange, so that a peer that never falls quiet or a port
// that keeps failing cannot hold the run (or flood the log) for ever.
struct ExchangeLimits {
  size_t max_reply_chars = 4096;
  uint64_t max_ms_after_write = 10000;
  int max_failures_in_a_row = 5;
};

inline constexpr uint32_t kExchangePauseMs = 50;
inline constexpr size_t kTransferBufferSize = 256;

// Sends `command` (one byte per character: the low 8 bits of its code) on
// `port` and collects the reply (one character per byte) into `reply`,
// polling every 50 ms for as long as bytes are waiting. Logs the command,
// every failure and the reply. An empty command does nothing at all.
void SendUpsCommand(Env& env, LogWriter& log, SerialPort& port, const std::u16string& command,
                    std::u16string& reply, const ExchangeLimits& limits = {});

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_COMMAND_EXCHANGE_H_
