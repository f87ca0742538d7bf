// Windows' names for accounts and groups, as the installer takes them for
// the status page's readers. Windows only: a SID has no POSIX counterpart.
#ifndef LINEWATCHER_PLATFORM_ACCOUNT_SID_H_
#define LINEWATCHER_PLATFORM_ACCOUNT_SID_H_

#include <optional>
#include <string>

namespace lw {

// The SID, as text ("S-1-5-32-545"), of the user, group or built-in group
// that Windows knows by `name` ("Users", "Пользователи", "BUILTIN\Users",
// "DOMAIN\name"). Nothing for a name Windows does not know, and for one
// that names no account that could be given a right: a computer, a
// domain, a deleted account.
std::optional<std::u16string> AccountSidText(const std::u16string& name);
// `text` as Windows writes a SID when it reads as one ("s-1-5-32-545"
// gives "S-1-5-32-545"); nothing when it does not.
std::optional<std::u16string> CanonicalSidText(const std::u16string& text);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_ACCOUNT_SID_H_
