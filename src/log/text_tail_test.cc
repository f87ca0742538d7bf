#include "log/text_tail.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fake_env.h"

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
  for (FileEncoding encoding :
       {FileEncoding::kAnsi, FileEncoding::kUtf8, FileEncoding::kUtf16Le, FileEncoding::kUtf16Be}) {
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
  const std::string ansi =
      "\xEF\xBB\xBF"
      "ab\r\ncd\r\nef\r\n";                                            // "ab" at 3..4
  const std::string utf16("\xFF\xFE\x3D\xD8\x00\xDEx\0\r\0\n\0", 12);  // U+1F600 "x"
  const struct {
    const std::string& bytes;
    size_t window;
    Lines lines;
  } cases[] = {
      {ansi, 15, {u"ab", u"cd", u"ef"}},
      {ansi, 8, {u"cd", u"ef"}},   // begins right after a line end
      {ansi, 9, {u"cd", u"ef"}},   // begins between CR and LF
      {ansi, 11, {u"cd", u"ef"}},  // begins inside "ab"
      {ansi, 3, {u"f"}},           // only part of the last line
      {ansi, 2, {}},               // only its line end
      {ansi, 200, {u"ab", u"cd", u"ef"}},
      {utf16, 8, {u"x"}},  // past the low surrogate
      {utf16, 7, {u"x"}},  // an odd window keeps to whole code units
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
