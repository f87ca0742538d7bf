// A SID written as text, as the program and its installer take it: the
// rule is one, so that a value the install accepts is one the program uses.
#ifndef LINEWATCHER_PLATFORM_SID_TEXT_H_
#define LINEWATCHER_PLATFORM_SID_TEXT_H_

#include <string_view>

namespace lw {

// A SID in its string form, strictly: "S-1-", a decimal authority, then 1
// to 15 decimal sub-authorities, each within its size (S-1-5-32-545).
bool IsSidText(std::u16string_view text);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_SID_TEXT_H_
