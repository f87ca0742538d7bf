// The simulated UPS at work: reads commands from the pty, keeps its state,
// and sends the replies, all in one thread around poll().
#ifndef LINEWATCHER_SIM_SIMULATOR_H_
#define LINEWATCHER_SIM_SIMULATOR_H_

#include <string_view>

#include "command_reader.h"
#include "options.h"
#include "pty.h"
#include "sender.h"
#include "simulated_ups_state.h"
#include "transcript.h"

namespace upssim {

class Simulator {
 public:
  // `started` is the zero point of the transcript's times.
  Simulator(const Options& options, Pty& pty, Transcript& transcript, Clock::time_point started);

  // Runs until a stop signal arrives or a hangup fault ends the line.
  // Throws std::system_error if the pty fails.
  void Run();

 private:
  void ReadCommands();
  void Handle(std::string_view text, Clock::time_point at);
  // Waits, within limits, for the other side to read what has been sent,
  // since a hangup throws away whatever it has not read yet.
  void WaitForReader();

  const Options& options_;
  Pty& pty_;
  Transcript& transcript_;
  Clock::time_point started_;
  UpsState state_;
  CommandReader reader_;
  Sender sender_;
  unsigned long commands_seen_ = 0;
};

}  // namespace upssim

#endif  // LINEWATCHER_SIM_SIMULATOR_H_
