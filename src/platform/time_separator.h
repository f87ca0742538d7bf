// The time separator of a POSIX locale, found in its strftime time format.
#ifndef LINEWATCHER_PLATFORM_TIME_SEPARATOR_H_
#define LINEWATCHER_PLATFORM_TIME_SEPARATOR_H_

#include <string_view>

namespace lw {

// The first literal character above the blank in `format` (already decoded
// from the locale's codeset, so a multibyte character counts as one);
// ':' when the format has none, when it comes to %T, %R or %r first, or
// when that character is not one UTF-16 unit or did not decode.
char16_t TimeSeparatorFromFormat(std::u16string_view format);

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_TIME_SEPARATOR_H_
