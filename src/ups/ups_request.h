// What the user asked of the UPS for this run.
#ifndef LINEWATCHER_UPS_UPS_REQUEST_H_
#define LINEWATCHER_UPS_UPS_REQUEST_H_

#include <string>

namespace lw {

struct UpsRequest {
  bool beeper_off = false;  // silence the beeper when a status shows it on
  std::u16string command;   // raw command for the UPS, escapes applied; empty: none
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_UPS_REQUEST_H_
