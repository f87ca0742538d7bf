#include "platform/sid_text.h"

#include <algorithm>
#include <cstdint>

namespace lw {

bool IsSidText(std::u16string_view text) {
  // S-1-<authority>-<sub-authority>..., as ConvertStringSidToSidW takes
  // it: an authority of at most 48 bits, 1 to 15 sub-authorities of at
  // most 32 bits each, decimal without a sign.
  constexpr std::u16string_view kPrefix = u"S-1-";
  if (text.substr(0, kPrefix.size()) != kPrefix) return false;
  text.remove_prefix(kPrefix.size());
  int parts = 0;
  while (true) {
    const size_t end = std::min(text.find(u'-'), text.size());
    if (end == 0 || end > 15) return false;
    uint64_t value = 0;
    for (char16_t c : text.substr(0, end)) {
      if (c < u'0' || c > u'9') return false;
      value = value * 10 + (c - u'0');
    }
    if (value > (parts == 0 ? (uint64_t{1} << 48) - 1 : uint64_t{0xffffffff})) return false;
    ++parts;
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
  }
  return parts >= 2 && parts <= 16;
}

}  // namespace lw
