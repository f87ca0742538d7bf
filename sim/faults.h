// Misbehaviour the simulator can be told to show, to try how a program
// copes with a UPS that answers late, wrongly or not at all.
#ifndef LINEWATCHER_SIM_FAULTS_H_
#define LINEWATCHER_SIM_FAULTS_H_

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "sender.h"

namespace upssim {

struct Faults {
  bool silent = false;                            // never answer; commands still take effect
  std::optional<std::chrono::milliseconds> late;  // replaces the turnaround
  std::string stray;                              // sent before each status reply
  std::optional<std::size_t> cut;                 // status replies keep this many bytes
  bool no_cr = false;                             // status replies lose their CR
  std::optional<std::chrono::milliseconds> gap;   // pause inside status replies
  std::size_t gap_at = 20;                        // ... after this many bytes
  bool endless = false;                           // repeat the status reply forever
  std::optional<unsigned long> hangup_after;      // drop the line on this command
  std::size_t hangup_bytes = 0;                   // ... after this much of its reply
  bool wrong_layout = false;                      // ',' in place of the first blank
  // On this command, after its reply, send XOFF with the line's software
  // flow control on: the other side's writes stop going out for good.
  std::optional<unsigned long> xoff_after;
};

// Applies the faults that concern status replies to a well-formed one.
// The gap counts bytes of the reply itself, not of the stray prefix.
Reply ShapeStatusReply(std::string status, const Faults& faults);

}  // namespace upssim

#endif  // LINEWATCHER_SIM_FAULTS_H_
