// Times the status page's saves the way a work run makes them, with
// nothing else of a run around it: each save reads ups.html from beside
// the program (the page with its history that the caller left there),
// replaces this run's entry and writes the page anew. Makes one save that
// is not timed, then SAVES more, and prints on standard error the process
// CPU time and the wall time those saves took, in microseconds, and the
// page's size in bytes.
//
//   status_page_benchmark SAVES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "log/console.h"
#include "log/log_files.h"
#include "log/log_writer.h"
#include "outputs/status_page.h"
#include "platform/env.h"

int main(int argc, char** argv) {
  const int saves = argc == 2 ? std::atoi(argv[1]) : 0;
  if (saves <= 0) {
    std::fprintf(stderr, "usage: status_page_benchmark SAVES\n");
    return 2;
  }
  lw::Env& env = lw::SystemEnv();
  const lw::LogFiles files;
  const std::u16string page_name = u"ups.html";
  lw::Console console(env);
  lw::LogWriter log(env, files, console);
  const std::u16string no_readers;
  lw::StatusPage page(env, files, page_name, no_readers, log);
  const lw::AcceptedStatus status{env.UnixSeconds(), u"COM3",
                                  u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001000\r"};
  page.StatusAccepted(status);

  const std::clock_t cpu_start = std::clock();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < saves; ++i) page.StatusAccepted(status);
  const auto cpu_us = static_cast<long long>(std::clock() - cpu_start) * 1000000 / CLOCKS_PER_SEC;
  const auto wall_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - wall_start)
                           .count();
  const auto size = env.FindEntrySize(lw::RunFilePath(env, files, page_name));
  console.FlushAtExit();
  std::fprintf(stderr, "%lld %lld %lld\n", cpu_us, static_cast<long long>(wall_us),
               static_cast<long long>(size.value_or(-1)));
  return 0;
}
