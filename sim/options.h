// The simulator's command line.
#ifndef LINEWATCHER_SIM_OPTIONS_H_
#define LINEWATCHER_SIM_OPTIONS_H_

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

#include "faults.h"
#include "simulated_ups_state.h"

namespace upssim {

struct Pacing {
  // 2400 baud, 8N1: ten bits per byte.
  std::chrono::microseconds byte_interval{4167};
  // From the CR of a command to the first byte of its reply.
  std::chrono::milliseconds turnaround{5};
};

struct Options {
  Readings readings;
  Nameplate nameplate;
  Pacing pacing;
  Faults faults;
  std::string transcript_path;  // empty: no transcript
  std::string link_path;        // empty: no link
};

struct HelpRequested {};
struct UsageError {
  std::string message;
};

// Options may be given as "--name VALUE" or "--name=VALUE"; a later one
// overrides an earlier one.
std::variant<Options, HelpRequested, UsageError> ParseOptions(int argc, const char* const* argv);

// Lists every option with its default.
std::string UsageText(std::string_view program);

}  // namespace upssim

#endif  // LINEWATCHER_SIM_OPTIONS_H_
