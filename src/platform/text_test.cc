#include "platform/text.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(Text, CaseFoldingTouchesAsciiLettersOnly) {
  EXPECT_EQ(AsciiUpper(u"com3 Жж é"), u"COM3 Жж é");
  EXPECT_EQ(AsciiLower(u"TRUE Ж"), u"true Ж");
}

TEST(Text, TrimRemovesControlsAndBlanksAtBothEnds) {
  EXPECT_EQ(Trim(u"\x01 \t a b\r\n "), u"a b");
  EXPECT_EQ(Trim(u" \x1f "), u"");
}

TEST(Text, Utf8RoundTripAndDamage) {
  const std::u16string text = u"aЖ€\U0001F600";
  EXPECT_EQ(ToUtf8(text), "a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  // Overlong, truncated, surrogate and stray bytes each become one U+FFFD.
  EXPECT_EQ(FromUtf8("\xC0\xAF" "a\xE2\x82" "b\xED\xA0\x80\x80"),
            u"\uFFFD\uFFFDa\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace lw
