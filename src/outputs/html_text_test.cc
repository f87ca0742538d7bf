/*
 * Checks the escaping on plain UTF-8, on UTF-16 text and on raw reply characters.
 */
#include "outputs/html_text.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(HtmlText, EscapesWhatCouldEndOrStartMarkup) {
  EXPECT_EQ(HtmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // Text that already looks like a reference is escaped too, so the page shows it literally.
  EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(HtmlText(u"КОМ<3>"), "\xD0\x9A\xD0\x9E\xD0\x9C&lt;3&gt;");
}

// Blank, "~" and the backslash count as printable and stay.
TEST(HtmlText, ReplyBytesOutsidePrintableAsciiShowAsHex) {
  const std::u16string reply{u'(', u'<', u'&', u'"', u'\r', u'\n', 0x00,
                             0x1F, 0x7F, 0x80, 0xFF, u' ',  u'~',  u'\\'};
  EXPECT_EQ(HtmlReplyText(reply), "(&lt;&amp;&quot;\\x0D\\x0A\\x00\\x1F\\x7F\\x80\\xFF ~\\");
}

}  // namespace
}  // namespace lw
