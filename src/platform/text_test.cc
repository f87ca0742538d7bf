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
  EXPECT_EQ(FromUtf8("\xC0\xAF"
                     "a\xE2\x82"
                     "b\xED\xA0\x80\x80"),
            u"\uFFFD\uFFFDa\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD");
}

// Names keep their bytes: each undecodable byte travels as U+DC00 + byte.
TEST(Text, Utf8NamesRoundTripEveryByte) {
  const struct {
    std::string bytes;
    std::u16string name;
  } cases[] = {
      {"caf\xE9", u"caf\xDCE9"},
      {"\xFF\xC0\xAFups.log", u"\xDCFF\xDCC0\xDCAFups.log"},
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},  // UTF-8 of U+DC80 itself is no escape
      {"\xD0\x96\xE2\x82", u"Ж\xDCE2\xDC82"},
      {"\xF0\x9F\x98\x80/", u"\U0001F600/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.bytes, Utf8Mode::kName), c.name) << c.bytes;
    EXPECT_EQ(ToUtf8(c.name, Utf8Mode::kName), c.bytes) << c.bytes;
  }
  // Outside names an escape is just a lone surrogate.
  EXPECT_EQ(ToUtf8(u"caf\xDCE9"), "caf\xEF\xBF\xBD");
  // A lone surrogate that no byte stands for has no byte of its own.
  EXPECT_EQ(ToUtf8(u"\xDC20\xD800", Utf8Mode::kName), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lw
