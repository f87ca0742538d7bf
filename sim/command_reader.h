// Cuts the byte stream from the line into commands.
#ifndef LINEWATCHER_SIM_COMMAND_READER_H_
#define LINEWATCHER_SIM_COMMAND_READER_H_

#include <string>
#include <string_view>
#include <vector>

namespace upssim {

// A command ends at CR; everything before it, over any number of reads,
// belongs to it. LF is dropped wherever it appears, so "Q1\r\n" and
// "\nQ1\r" are both just "Q1". A lone CR is an empty command.
class CommandReader {
 public:
  // Returns the commands completed by `bytes`, without their CR.
  std::vector<std::string> Feed(std::string_view bytes);

 private:
  std::string pending_;
};

}  // namespace upssim

#endif  // LINEWATCHER_SIM_COMMAND_READER_H_
