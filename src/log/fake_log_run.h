// Everything a test of the log needs, on fakes: the OS (FakeEnv or one of
// its variants), the files the writer writes, the console and the writer.
#ifndef LINEWATCHER_LOG_FAKE_LOG_RUN_H_
#define LINEWATCHER_LOG_FAKE_LOG_RUN_H_

#include <string>
#include <vector>

#include "log/console.h"
#include "log/log_files.h"
#include "log/log_writer.h"
#include "log/timestamp.h"
#include "platform/fake_env.h"

namespace lw {

// What a LogWriter logged, without the timestamps.
inline std::vector<std::u16string> MessagesOf(const LogWriter& log) {
  std::vector<std::u16string> messages;
  for (const auto& line : log.ActivityLog())
    messages.push_back(line.substr(kStampedLineMessageStart));
  return messages;
}

template <typename EnvType = FakeEnv>
struct FakeLogRun {
  EnvType env;
  LogFiles files;
  Console console{env};
  LogWriter log{env, files, console};

  std::vector<std::u16string> Messages() const { return MessagesOf(log); }
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_FAKE_LOG_RUN_H_
