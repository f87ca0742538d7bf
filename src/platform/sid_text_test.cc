#include "platform/sid_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lw {
namespace {

TEST(IsSidText, OnlyTheStringFormWithinItsSizes) {
  for (const char16_t* sid :
       {u"S-1-5-32-545", u"S-1-5-18", u"S-1-1-0", u"S-1-5-21-3623811015-3361044348-30300820-1013",
        u"S-1-281474976710655-4294967295", u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"}) {
    EXPECT_TRUE(IsSidText(sid)) << std::string(sid, sid + std::char_traits<char16_t>::length(sid));
  }
  for (const char16_t* other :
       {u"", u"Users", u"S-1-5", u"S-1-", u"s-1-5-32-545", u"S-2-5-32", u"S-1-5-32-545-",
        u"S-1-5--545", u"S-1-5-32-545 x", u"S-1-5-+32", u"S-1-281474976710656-1",
        u"S-1-5-4294967296", u"S-1-0x5-32", u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16",
        u"S-1-5-0000000000000032"}) {
    EXPECT_FALSE(IsSidText(other))
        << std::string(other, other + std::char_traits<char16_t>::length(other));
  }
}

}  // namespace
}  // namespace lw
