// upssim: a UPS on a pseudo-terminal, speaking the Q1 protocol, for trying
// linewatcher without hardware. See --help.
#include <exception>
#include <iostream>
#include <variant>

#include "device_link.h"
#include "options.h"
#include "pty.h"
#include "simulator.h"
#include "stop_signals.h"
#include "transcript.h"

int main(int argc, char** argv) {
  using namespace upssim;
  const auto started = Clock::now();

  auto parsed = ParseOptions(argc, argv);
  if (std::holds_alternative<HelpRequested>(parsed)) {
    std::cout << UsageText("upssim");
    return 0;
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    std::cerr << "upssim: " << error->message << "\nTry 'upssim --help'.\n";
    return 2;
  }
  const Options& options = std::get<Options>(parsed);

  InstallStopHandlers();
  try {
    Transcript transcript;
    if (!options.transcript_path.empty()) transcript = Transcript(options.transcript_path);
    Pty pty = Pty::Open();
    DeviceLink link;
    if (!options.link_path.empty()) link.Create(options.link_path, pty.slave_path());

    std::cout << pty.slave_path() << "\nready" << std::endl;

    Simulator(options, pty, transcript, started).Run();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "upssim: " << e.what() << '\n';
    return 1;
  }
}
