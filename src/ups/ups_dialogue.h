// The whole dialogue with one candidate port.
#ifndef LINEWATCHER_UPS_UPS_DIALOGUE_H_
#define LINEWATCHER_UPS_UPS_DIALOGUE_H_

#include <string>

#include "ups/ups_context.h"

namespace lw {

// What one dialogue did.
struct DialogueOutcome {
  bool answered = false;         // the UPS answered the first status query
  bool beeper_silenced = false;  // it sent the command that silences the beeper
  bool command_sent = false;     // it passed the user's command on
};

// Opens the port, sets it to 2400 baud 8N1 with its queues and read
// time-outs, purges it and asks for the status. When a UPS answered:
// silences the beeper if asked and sounding, passes the user's command
// through, and reads the status again when either may have changed it.
// The port is closed before it returns; nothing escapes it.
DialogueOutcome GetUpsStatus(UpsContext& context, const std::u16string& port_name);

}  // namespace lw

#endif  // LINEWATCHER_UPS_UPS_DIALOGUE_H_
