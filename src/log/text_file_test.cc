#include "log/text_file.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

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
  const struct {
    FileEncoding encoding;
    std::string bytes;
  } cases[] = {
      {FileEncoding::kAnsi, "\xCD\xE0\xF7\xE0\xEB\xEE\r\n\r\nx\r\n"},
      {FileEncoding::kUtf8, "\xEF\xBB\xBF\xD0\x9D\xD0\xB0\xD1\x87\xD0\xB0\xD0\xBB\xD0\xBE\r\n\r\nx\r\n"},
      {FileEncoding::kUtf16Le,
       std::string("\xFF\xFE\x1D\x04\x30\x04\x47\x04\x30\x04\x3B\x04\x3E\x04\r\0\n\0\r\0\n\0x\0\r\0\n\0", 28)},
      {FileEncoding::kUtf16Be,
       std::string("\xFE\xFF\x04\x1D\x04\x30\x04\x47\x04\x30\x04\x3B\x04\x3E\0\r\0\n\0\r\0\n\0x\0\r\0\n", 28)},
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

TEST(TextFile, AnsiThatBeginsLikeAMarkGoesOutInUtf8) {
  FakeEnv env;
  const struct {
    Lines lines;
    std::string bytes;
  } cases[] = {
      {{u"яю x", u"a"}, "\xEF\xBB\xBF\xD1\x8F\xD1\x8E x\r\na\r\n"},  // FF FE
      {{u"юя"}, "\xEF\xBB\xBF\xD1\x8E\xD1\x8F\r\n"},                  // FE FF
      {{u"я", u"ю"}, "\xFF\r\n\xFE\r\n"},                                // no mark: stays Ansi
      {{u"", u"яю"}, "\r\n\xFF\xFE\r\n"},
  };
  for (const auto& c : cases) {
    const std::string bytes = EncodeLines(env, c.lines, FileEncoding::kAnsi);
    EXPECT_EQ(bytes, c.bytes) << "case " << (&c - cases);
    EXPECT_EQ(DecodeText(env, bytes).lines, c.lines) << "case " << (&c - cases);
  }
}

TEST(TextFile, DamagedBytesLoseNoValidLine) {
  FakeEnv env;
  // A bad UTF-8 byte, a NUL, and an odd last UTF-16 byte.
  EXPECT_EQ(DecodeText(env, std::string("\xEF\xBB\xBF" "ok\r\nb\xFFz\r\nn\0l\r\nend\0", 21)).lines,
            (Lines{u"ok", u"b\uFFFDz", std::u16string(u"n\0l", 3), std::u16string(u"end\0", 4)}));
  EXPECT_EQ(DecodeText(env, std::string("\xFF\xFEo\0k\0\n\0\x41", 9)).lines,
            (Lines{u"ok", u"\uFFFD"}));
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// The two ends of `bytes` that a load with a window of its last `window`
// bytes reads.
Env::FileEnds Ends(const std::string& bytes, size_t window) {
  const size_t tail = std::min<size_t>(bytes.size(), window + kLookBehindBytes);
  return {bytes.size(), bytes.substr(0, 3), bytes.substr(bytes.size() - tail)};
}

TEST(DecodeLastLines, TailGivesTheLastLinesInEachEncoding) {
  FakeEnv env;
  Lines all;
  for (int i = 0; i < 40; ++i) all.push_back(u"строка " + std::u16string(1, u'a' + i % 26));
  const Lines last3(all.end() - 3, all.end());
  for (FileEncoding encoding : {FileEncoding::kAnsi, FileEncoding::kUtf8, FileEncoding::kUtf16Le,
                                FileEncoding::kUtf16Be}) {
    const std::string bytes = EncodeLines(env, all, encoding);
    // Every window, odd ones and ones inside CR LF included, gives the same
    // lines, or asks for more when too few whole lines are in.
    for (size_t window = 1; window <= bytes.size(); ++window) {
      const auto decoded = DecodeLastLines(env, Ends(bytes, window), 3, window, false);
      if (!decoded) continue;
      EXPECT_EQ(decoded->encoding, encoding) << window;
      EXPECT_EQ(decoded->lines, last3) << "encoding " << int(encoding) << " window " << window;
    }
    EXPECT_FALSE(DecodeLastLines(env, Ends(bytes, 10), 3, 10, false)) << int(encoding);
    const auto whole = DecodeLastLines(env, Ends(bytes, bytes.size()), 100, bytes.size(), false);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->lines, all);
  }
}

// On the last try the window keeps the lines that lie wholly inside it, or
// else what it holds of the last line, from a character boundary.
TEST(DecodeLastLines, LastTryCutsAtALineStartElseACharacter) {
  FakeEnv env;
  env.ansi_utf8 = true;
  const std::string ansi = "\xEF\xBB\xBF" "ab\r\ncd\r\nef\r\n";  // "ab" at 3..4
  const std::string utf16("\xFF\xFE\x3D\xD8\x00\xDEx\0\r\0\n\0", 12);  // U+1F600 "x"
  const struct {
    const std::string& bytes;
    size_t window;
    Lines lines;
  } cases[] = {
      {ansi, 15, {u"ab", u"cd", u"ef"}},
      {ansi, 8, {u"cd", u"ef"}},      // begins right after a line end
      {ansi, 9, {u"cd", u"ef"}},      // begins between CR and LF
      {ansi, 11, {u"cd", u"ef"}},     // begins inside "ab"
      {ansi, 3, {u"f"}},              // only part of the last line
      {ansi, 2, {}},                  // only its line end
      {ansi, 200, {u"ab", u"cd", u"ef"}},
      {utf16, 8, {u"x"}},             // past the low surrogate
      {utf16, 7, {u"x"}},             // an odd window keeps to whole code units
      {utf16, 10, {u"\U0001F600x"}},
  };
  for (const auto& c : cases) {
    const auto decoded = DecodeLastLines(env, Ends(c.bytes, c.window), 100, c.window, true);
    ASSERT_TRUE(decoded) << "case " << (&c - cases);
    EXPECT_EQ(decoded->lines, c.lines) << "case " << (&c - cases);
  }
  // UTF-8 cut inside a character: "жж" is D0 B6 D0 B6.
  const std::string cyrillic = "\xEF\xBB\xBF\xD0\xB6\xD0\xB6\r\n";
  EXPECT_EQ(DecodeLastLines(env, Ends(cyrillic, 5), 100, 5, true)->lines, Lines{u"ж"});
}

}  // namespace
}  // namespace lw
