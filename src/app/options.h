// Reading name=value options into RunSettings, and the text replacements
// that go with it.
#ifndef LINEWATCHER_APP_OPTIONS_H_
#define LINEWATCHER_APP_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_settings.h"

namespace lw {

// Every occurrence of `pattern` in `source`, left to right and without
// overlap, replaced once. An empty pattern occurs nowhere. (The pairs the
// program uses never let a replacement form a new occurrence.)
std::u16string ReplaceAll(std::u16string_view source, std::u16string_view pattern,
                          std::u16string_view replacement);

// Offers one argument to one option. When the text before the first "="
// equals `name` (ASCII letters folded), `target` gets the text after it,
// with "'" turned into "," and '"' into ",,", and the argument is emptied
// so that no later option can take it.
void ReadOption(std::u16string& argument, std::u16string_view name, std::u16string& target);

// Fills `settings` from the arguments (the program's name not among them):
// each argument trimmed, the word help noted, then offered to every option
// in turn; finally temp_dir gets its trailing separator and the outputs
// learn whether events are asked for.
void ReadArguments(const std::vector<std::u16string>& arguments, RunSettings& settings);

// beeper_off, lower-cased (ASCII only), is exactly "true".
bool BeeperOffRequested(const RunSettings& settings);
// The same for event_log.
bool EventLogRequested(const RunSettings& settings);

// html_readers taken out of `outputs` when it is no SID, so that nothing is
// granted; returns what was taken (empty when nothing was).
std::u16string TakeMalformedReaders(OutputSettings& outputs);
// The minutes of power_off=, when it was given as a whole number from 0 to
// kMaxPowerOffMinutes (decimal digits alone); nothing otherwise.
std::optional<int> PowerOffMinutes(const RunSettings& settings);

// The escapes of the pass-through command: #10, #13, $0a, $0d, $0A, $0D.
std::u16string ApplyEscapes(std::u16string_view command);

}  // namespace lw

#endif  // LINEWATCHER_APP_OPTIONS_H_
