// The scheduled task that the installer registers: the packaged template
// made to run the installed program with the arguments chosen at install.
#ifndef LINEWATCHER_INSTALL_TASK_FILE_H_
#define LINEWATCHER_INSTALL_TASK_FILE_H_

#include <optional>
#include <string>
#include <string_view>

namespace lw {

// The template's folder, C:\linewatcher, becomes `folder` everywhere (the
// command, the working folder, the description), the text of its one
// <Arguments> element becomes `arguments`, both XML-escaped, and its one
// <Interval> `minutes` minutes. Nothing when the template lacks any of
// them, so a damaged helper fails the install.
std::optional<std::u16string> RegisteredTask(std::u16string_view template_text,
                                             std::u16string_view folder,
                                             std::u16string_view arguments, int minutes);

// The text as a task file that schtasks /XML reads: the UTF-16 declaration
// first, CR LF line ends.
std::u16string TaskFileText(std::u16string_view text);

// UTF-16 LE with a byte-order mark: the form schtasks /XML reads.
std::string ToUtf16LeFile(std::u16string_view text);

}  // namespace lw

#endif  // LINEWATCHER_INSTALL_TASK_FILE_H_
