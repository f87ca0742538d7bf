#include "app/command_line.h"

namespace lw {

std::vector<std::u16string> SplitCommandLine(std::u16string_view text) {
  std::vector<std::u16string> words;
  size_t i = 0;
  const size_t n = text.size();
  for (bool program_name = true;; program_name = false) {
    for (;;) {
      if (i < n && text[i] >= 1 && text[i] <= 32) {
        ++i;
      } else if (i + 1 < n && text[i] == u'"' && text[i + 1] == u'"') {
        i += 2;
      } else {
        break;
      }
    }
    std::u16string word;
    while (i < n && text[i] > 32) {
      if (text[i] == u'"') {
        for (++i; i < n && text[i] != u'"'; ++i) word.push_back(text[i]);
        if (i < n) ++i;  // the closing quote
      } else {
        word.push_back(text[i++]);
      }
    }
    if (word.empty()) return words;
    if (!program_name) words.push_back(std::move(word));
  }
}

std::vector<std::u16string> ProgramArguments(const Env::CommandLine& command_line) {
  if (command_line.is_text) return SplitCommandLine(command_line.text);
  if (command_line.argv.empty()) return {};
  return std::vector<std::u16string>(command_line.argv.begin() + 1, command_line.argv.end());
}

}  // namespace lw
