/*
 * Checks the text form against literal bytes, mostly in both directions: lines are encoded and
 * compared with the bytes a file must hold, and bytes are decoded and compared with the lines.
 * Line splitting has its own table, and damaged input is tested through decoding alone. FakeEnv
 * supplies the Ansi code page, here a single-byte Cyrillic one unless ansi_utf8 is set.
 */
#include "log/text_file.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

// Only CR directly before LF counts as one line end: in "a\n\rb" the LF ends "a" and the CR then
// ends an empty line.
TEST(SplitLines, EveryLineEndForm) {
  const struct {
    const char16_t* text;
    Lines lines;
  } cases[] = {
      {u"a\r\nb", {u"a", u"b"}},
      {u"a\r\nb\r\n", {u"a", u"b"}},
      {u"a\rb\nc", {u"a", u"b", u"c"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"\r\n\r\n", {u"", u""}},
      {u"", {}},
      {u"last without end", {u"last without end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << "case " << (&c - cases);
}

TEST(TextFile, EachEncodingRoundTrips) {
  FakeEnv env;
  const Lines lines{u"Начало", u"", u"x"};
  // The UTF-16 rows give their length because a plain literal would stop at its first zero byte: 2
  // bytes of mark, 12 of the word, 4 of its line end, 4 of the empty line and 6 of the last line
  // make 28.
  const struct {
    FileEncoding encoding;
    std::string bytes;
  } cases[] = {
      {FileEncoding::kAnsi, "\xCD\xE0\xF7\xE0\xEB\xEE\r\n\r\nx\r\n"},
      {FileEncoding::kUtf8,
       "\xEF\xBB\xBF\xD0\x9D\xD0\xB0\xD1\x87\xD0\xB0\xD0\xBB\xD0\xBE\r\n\r\nx\r\n"},
      {FileEncoding::kUtf16Le,
       std::string(
           "\xFF\xFE\x1D\x04\x30\x04\x47\x04\x30\x04\x3B\x04\x3E\x04\r\0\n\0\r\0\n\0x\0\r\0\n\0",
           28)},
      {FileEncoding::kUtf16Be,
       std::string(
           "\xFE\xFF\x04\x1D\x04\x30\x04\x47\x04\x30\x04\x3B\x04\x3E\0\r\0\n\0\r\0\n\0x\0\r\0\n",
           28)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeLines(env, lines, c.encoding), c.bytes) << "case " << (&c - cases);
    const DecodedText decoded = DecodeText(env, c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << "case " << (&c - cases);
    EXPECT_EQ(decoded.lines, lines) << "case " << (&c - cases);
  }
}

TEST(TextFile, AnsiThatIsUtf8CarriesTheMark) {
  FakeEnv env;
  env.ansi_utf8 = true;
  EXPECT_EQ(EncodeLines(env, {u"ж"}, FileEncoding::kAnsi), "\xEF\xBB\xBF\xD0\xB6\r\n");
}

// Only the first two bytes of the file decide: FF and FE split by a line end, or standing on the
// second line, do not read as a mark.
TEST(TextFile, AnsiThatBeginsLikeAMarkGoesOutInUtf8) {
  FakeEnv env;
  const struct {
    Lines lines;
    std::string bytes;
  } cases[] = {
      {{u"яю x", u"a"}, "\xEF\xBB\xBF\xD1\x8F\xD1\x8E x\r\na\r\n"},  // FF FE
      {{u"юя"}, "\xEF\xBB\xBF\xD1\x8E\xD1\x8F\r\n"},                 // FE FF
      {{u"я", u"ю"}, "\xFF\r\n\xFE\r\n"},                            // no mark: stays Ansi
      {{u"", u"яю"}, "\r\n\xFF\xFE\r\n"},
  };
  for (const auto& c : cases) {
    const std::string bytes = EncodeLines(env, c.lines, FileEncoding::kAnsi);
    EXPECT_EQ(bytes, c.bytes) << "case " << (&c - cases);
    EXPECT_EQ(DecodeText(env, bytes).lines, c.lines) << "case " << (&c - cases);
  }
}

// Explicit lengths keep the NULs inside the input. In the UTF-16 bytes the lone 0x41 after the
// line end has no partner, so it becomes U+FFFD on a line of its own.
TEST(TextFile, DamagedBytesLoseNoValidLine) {
  FakeEnv env;
  // A bad UTF-8 byte, a NUL, and an odd last UTF-16 byte.
  EXPECT_EQ(DecodeText(env, std::string("\xEF\xBB\xBF"
                                        "ok\r\nb\xFFz\r\nn\0l\r\nend\0",
                                        21))
                .lines,
            (Lines{u"ok", u"b\uFFFDz", std::u16string(u"n\0l", 3), std::u16string(u"end\0", 4)}));
  EXPECT_EQ(DecodeText(env, std::string("\xFF\xFEo\0k\0\n\0\x41", 9)).lines,
            (Lines{u"ok", u"\uFFFD"}));
}

}  // namespace
}  // namespace lw
