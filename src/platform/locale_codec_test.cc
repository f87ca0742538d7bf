#include "platform/locale_codec.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// Names round-trip to the byte in any codeset; text gets the codeset's
// best.
TEST(LocaleCodec, NamesKeepTheirBytesInEveryCodeset) {
  const struct {
    const char* codeset;
    std::string bytes;
    std::u16string name;
  } cases[] = {
      {"KOI8-R", "ups/\xD0\xCF\xD2\xD4", u"ups/порт"},
      {"KOI8-R", "caf\xE9", u"cafИ"},  // every byte is a KOI8-R letter
      {"SHIFT_JIS", "\x8E\x9E:\x95\x62", u"時:秒"},
      {"SHIFT_JIS", "a\x81\x20z\xA0\x81", u"a\xDC81 z\xDCA0\xDC81"},  // bad pair, lone 0xA0, cut
      {"UTF-8", "caf\xE9", u"caf\xDCE9"},
      {"ANSI_X3.4-1968", "\xFF\xC0\xAFups.log", u"\xDCFF\xDCC0\xDCAFups.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset + (": " + c.bytes));
    const LocaleCodec codec(c.codeset);
    EXPECT_EQ(codec.DecodeName(c.bytes), c.name);
    EXPECT_EQ(codec.EncodeName(c.name), c.bytes);
  }
}

TEST(LocaleCodec, TextGetsReplacementsInsteadOfEscapes) {
  const LocaleCodec koi8("KOI8-R");
  EXPECT_FALSE(koi8.utf8());
  EXPECT_EQ(koi8.Encode(u"Жé\U0001F600\xDCE9!"),
            "\xF6??"
            "?!");
  const LocaleCodec sjis("SHIFT_JIS");
  EXPECT_EQ(sjis.Decode("\x8E\x9E\xA0\x81"), u"時\uFFFD\uFFFD");
  EXPECT_EQ(sjis.EncodeName(u"é\xDCA0"), "?\xA0");
}

}  // namespace
}  // namespace lw
