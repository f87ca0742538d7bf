// Times WriteLog on a full activity log the way a work run calls it, with
// nothing else of a run around it. Loads ups.log from beside the program
// (the log the caller left there), logs one line that is not timed (the
// first save after loading encodes every line), then logs CALLS more and
// prints, on standard error, the process CPU time and the wall time those
// calls took, in microseconds. The echo of each line goes to standard output.
//
//   write_log_benchmark CALLS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "log/console.h"
#include "log/log_files.h"
#include "log/log_writer.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  const int calls = argc == 2 ? std::atoi(argv[1]) : 0;
  if (calls <= 0) {
    std::fprintf(stderr, "usage: write_log_benchmark CALLS\n");
    return 2;
  }
  lw::Env& env = lw::SystemEnv();
  lw::LogFiles files;
  files.log_file_name = u"ups.log";
  lw::Console console(env);
  lw::LogWriter log(env, files, console);
  log.LoadActivityLog();
  const std::u16string line = u"Попытка связи через \"COM3\" ...";
  log.WriteLog(line, false);

  const std::clock_t cpu_start = std::clock();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) log.WriteLog(line, false);
  const auto cpu_us = static_cast<long long>(std::clock() - cpu_start) * 1000000 / CLOCKS_PER_SEC;
  const auto wall_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - wall_start)
                           .count();
  console.FlushAtExit();
  // Whole numbers: the locale the program sets would put a comma in a fraction.
  std::fprintf(stderr, "%lld %lld\n", cpu_us, static_cast<long long>(wall_us));
  return 0;
}
