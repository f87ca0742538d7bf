#include "platform/time_separator.h"

namespace lw {

char16_t TimeSeparatorFromFormat(std::u16string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c == u'%') {
      ++i;
      while (i < format.size() && (format[i] == u'E' || format[i] == u'O')) ++i;
      if (i == format.size()) break;
      if (format[i] == u'T' || format[i] == u'R' || format[i] == u'r') return u':';
      continue;  // the conversion, "%%" included, is no literal
    }
    if (c <= 32) continue;
    // A character beyond one UTF-16 unit, or one that did not decode,
    // cannot be the separator.
    return (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFD ? u':' : c;
  }
  return u':';
}

}  // namespace lw
