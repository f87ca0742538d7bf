#include "platform/time_separator.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(TimeSeparator, FirstLiteralOfTheTimeFormat) {
  const struct {
    std::u16string format;
    char16_t separator;
  } cases[] = {
      {u"%H:%M:%S", u':'},
      {u"%H.%M.%S", u'.'},
      {u"%OH %EM-%S", u'-'},     // modifiers and blanks are no literal
      {u"%H時%M分%S秒", u'時'},  // ja_JP: a character, not a byte of one
      {u"%T", u':'},
      {u"%r", u':'},
      {u"%%%H", u':'},            // "%%" is a conversion too
      {u"%H\U0001F552%M", u':'},  // beyond one UTF-16 unit
      {u"%H\uFFFD%M", u':'},      // did not decode
      {u"", u':'},
      {u"%", u':'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeSeparatorFromFormat(c.format), c.separator) << "case " << (&c - cases);
}

}  // namespace
}  // namespace lw
