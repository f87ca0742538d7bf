// The command line as Windows hands it over: a text split by the program,
// then read into the run's settings, the pass-through command unescaped.
// Input: UTF-16 code units, two bytes each, low byte first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/options.h"
#include "platform/env.h"
#include "platform/text.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_command_line: %s\n", what);
  std::abort();
}

bool Holds(std::u16string_view text, char16_t c) {
  return text.find(c) != std::u16string_view::npos;
}

// A value an option took: the trimmed argument's tail, quotes replaced.
void CheckValue(const std::u16string& value) {
  Require(!Holds(value, u'\'') && !Holds(value, u'"'), "a value keeps a quote");
  Require(value.empty() || value.back() > 32, "a value ends with a blank or control");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));

  const std::vector<std::u16string> words = lw::SplitCommandLine(text);
  for (const std::u16string& word : words) {
    Require(!word.empty(), "an empty word");
    Require(!Holds(word, u'"'), "a word keeps a double quote");
  }

  lw::RunSettings settings;
  lw::ReadArguments(words, settings);
  CheckValue(settings.use_port);
  CheckValue(settings.ups_command);
  CheckValue(settings.beeper_off);
  CheckValue(settings.files.log_file_name);
  CheckValue(settings.files.info_file_name);
  Require(!Holds(settings.files.temp_dir, u'\'') && !Holds(settings.files.temp_dir, u'"'),
          "temp_dir keeps a quote");
  Require(settings.files.temp_dir.empty() || settings.files.temp_dir.back() == lw::kPathSeparator,
          "temp_dir lacks its separator");
  bool help = false;
  for (const std::u16string& word : words) help = help || lw::Trim(word) == u"help";
  Require(settings.help == help, "help does not follow the word help");

  // The escapes' replacements are CR and LF, which no escape contains, so
  // none can be left over or formed anew.
  const std::u16string command = lw::ApplyEscapes(settings.ups_command);
  for (std::u16string_view escape : {u"#10", u"#13", u"$0a", u"$0d", u"$0A", u"$0D"})
    Require(command.find(escape) == std::u16string::npos, "an escape survives");
  Require(command.size() <= settings.ups_command.size(), "unescaping made the command longer");
  return 0;
}
