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

TEST(RussianPlural, TheFormFollowsTheLastDigitsOfTheCount) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "запусков"},   {1, "запуск"},     {2, "запуска"},   {4, "запуска"},
      {5, "запусков"},   {10, "запусков"},  {11, "запусков"}, {12, "запусков"},
      {14, "запусков"},  {15, "запусков"},  {20, "запусков"}, {21, "запуск"},
      {22, "запуска"},   {25, "запусков"},  {101, "запуск"},  {111, "запусков"},
      {112, "запусков"}, {114, "запусков"}, {121, "запуск"},  {2016, "запусков"},
      {1002, "запуска"},
  };
  for (const auto& [n, word] : cases)
    EXPECT_STREQ(RussianPlural(n, "запуск", "запуска", "запусков"), word) << n;
  EXPECT_EQ(std::u16string(RussianPlural(3, u"запуск", u"запуска", u"запусков")), u"запуска");
}

// The one rule for bytes from outside, which the console and the page share.
TEST(Text, BytesOutsidePrintableAsciiShowAsHex) {
  const std::u16string bytes{0x00, 0x0D, 0x1F, u' ', u'~', 0x7F, 0x80, 0x9B, 0xFF};
  EXPECT_EQ(ShownBytes(bytes + u"\\x41"), u"\\x00\\x0D\\x1F ~\\x7F\\x80\\x9B\\xFF\\x41");
  // Beyond a byte's range a character is text, not noise.
  EXPECT_EQ(ShownBytes(u"\u0100Ж"), u"\u0100Ж");
}

}  // namespace
}  // namespace lw
