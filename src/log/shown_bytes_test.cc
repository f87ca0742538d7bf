#include "log/shown_bytes.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// The one rule for bytes from outside, which the console and the page share.
TEST(ShownBytes, BytesOutsidePrintableAsciiShowAsHex) {
  const std::u16string bytes{0x00, 0x0D, 0x1F, u' ', u'~', 0x7F, 0x80, 0x9B, 0xFF};
  EXPECT_EQ(ShownBytes(bytes + u"\\x41"), u"\\x00\\x0D\\x1F ~\\x7F\\x80\\x9B\\xFF\\x41");
  // Beyond a byte's range a character is text, not noise.
  EXPECT_EQ(ShownBytes(u"\u0100Ж"), u"\u0100Ж");
}

}  // namespace
}  // namespace lw
