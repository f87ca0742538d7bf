// Recognising the commands the simulated UPS understands.
#ifndef LINEWATCHER_SIM_COMMAND_H_
#define LINEWATCHER_SIM_COMMAND_H_

#include <string_view>

namespace upssim {

enum class Command {
  kStatus,          // Q1
  kToggleBeeper,    // Q
  kStartTest,       // T, TL, T<n>
  kCancelTest,      // CT
  kShutdown,        // S<n>, S<n>R<m>
  kCancelShutdown,  // C
  kIdentity,        // I
  kRatings,         // F
  kUnknown,         // anything else; echoed back
};

// `text` is the command without its CR.
Command Classify(std::string_view text);

}  // namespace upssim

#endif  // LINEWATCHER_SIM_COMMAND_H_
