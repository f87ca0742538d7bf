// Splitting a command line that arrives as one text (Windows) into words.
#ifndef LINEWATCHER_APP_COMMAND_LINE_H_
#define LINEWATCHER_APP_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace lw {

// The arguments of a command-line text: the words after the first (the
// program's own name), up to the first word that comes out empty. Blanks
// and controls separate words; double quotes group and are dropped; a
// pair of double quotes where a word would begin is skipped.
std::vector<std::u16string> SplitCommandLine(std::u16string_view text);

// The arguments, whichever form the system hands the command line in.
std::vector<std::u16string> ProgramArguments(const Env::CommandLine& command_line);

}  // namespace lw

#endif  // LINEWATCHER_APP_COMMAND_LINE_H_
