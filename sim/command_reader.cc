#include "command_reader.h"

#include <utility>

namespace upssim {

std::vector<std::string> CommandReader::Feed(std::string_view bytes) {
  std::vector<std::string> done;
  for (char c : bytes) {
    if (c == '\n') continue;
    if (c == '\r') {
      done.push_back(std::exchange(pending_, {}));
    } else {
      pending_ += c;
    }
  }
  return done;
}

}  // namespace upssim
