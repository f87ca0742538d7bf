#include "log/encoded_lines.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"
#include "platform/text.h"

namespace lw {
namespace {

Lines Numbered(int first, int count) {
  Lines lines;
  for (int i = first; i < first + count; ++i) lines.push_back(u"строка " + DecimalText(i));
  return lines;
}

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every step of each sequence gives the bytes a whole encoding gives, in
// every encoding: a step either has every line anew or, from the lines of
// the step before, drops the oldest few and adds one at the end.
TEST(EncodedLines, EachStepIsTheWholeEncoding) {
  constexpr int kAnew = -1;
  struct Step {
    Lines lines;
    int dropped;  // kAnew, or how many of the oldest went
  };
  const Lines empties(5, u"");
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"grows a line at a time",
       {{Numbered(0, 1), kAnew}, {Numbered(0, 2), 0}, {Numbered(0, 3), 0}}},
      {"oldest drop as new come",
       {{Numbered(0, 4), kAnew}, {Numbered(1, 4), 1}, {Numbered(3, 3), 2}, {Numbered(3, 4), 0}}},
      {"all held lines dropped",
       {{Numbered(0, 3), kAnew}, {Numbered(3, 1), 3}, {Numbered(3, 2), 0}}},
      {"repeated lines",
       {{empties, kAnew},
        {Join(empties, {u""}), 0},
        {Join(empties, {u"x"}), 1},
        {Lines{u"", u"x", u"y"}, 4}}},
      {"anew in the middle",
       {{Numbered(0, 2), kAnew}, {Numbered(7, 3), kAnew}, {Numbered(8, 3), 1}}},
      {"anew to nothing and back", {{Numbered(0, 2), kAnew}, {{}, kAnew}, {Numbered(0, 1), kAnew}}},
      {"first line that looks like a mark",
       {{{u"яю 1", u"a"}, kAnew}, {{u"a", u"юя"}, 1}, {{u"юя", u"b"}, 1}, {{u"b", u"c"}, 1}}},
  };
  for (bool ansi_utf8 : {false, true}) {
    for (FileEncoding encoding : {FileEncoding::kAnsi, FileEncoding::kUtf8, FileEncoding::kUtf16Le,
                                  FileEncoding::kUtf16Be}) {
      for (const auto& c : cases) {
        FakeEnv env;
        env.ansi_utf8 = ansi_utf8;
        EncodedLines encoded;
        for (size_t i = 0; i < c.steps.size(); ++i) {
          const Step& step = c.steps[i];
          const std::string& bytes =
              step.dropped == kAnew
                  ? encoded.Rebuild(env, step.lines, encoding)
                  : encoded.LineAdded(env, step.lines, encoding, static_cast<size_t>(step.dropped));
          EXPECT_EQ(bytes, EncodeLines(env, step.lines, encoding))
              << c.name << ", step " << i << ", encoding " << int(encoding) << ", Ansi is UTF-8 "
              << ansi_utf8;
        }
      }
    }
  }
}

// Held bytes of another encoding, or none at all, are never built on.
TEST(EncodedLines, ALineAddedToBytesOfAnotherFormOrToNoneEncodesAll) {
  FakeEnv env;
  EncodedLines encoded;
  Lines lines = Numbered(0, 3);
  encoded.Rebuild(env, lines, FileEncoding::kAnsi);
  for (FileEncoding encoding : {FileEncoding::kUtf16Be, FileEncoding::kUtf8, FileEncoding::kAnsi}) {
    lines.push_back(u"ещё");
    EXPECT_EQ(encoded.LineAdded(env, lines, encoding, 0), EncodeLines(env, lines, encoding))
        << int(encoding);
  }
  encoded.Clear();
  lines.push_back(u"после");
  EXPECT_EQ(encoded.LineAdded(env, lines, FileEncoding::kAnsi, 0),
            EncodeLines(env, lines, FileEncoding::kAnsi));
}

// An Env that counts the characters it is asked to encode.
struct CountingEnv : FakeEnv {
  size_t encoded_chars = 0;
  std::string EncodeAnsi(const std::u16string& text) override {
    encoded_chars += text.size();
    return FakeEnv::EncodeAnsi(text);
  }
};

// A full log that takes one line and loses its oldest encodes little more
// than the new line (and the first line, to tell the file's form).
TEST(EncodedLines, ANewLineOnAFullLogEncodesLittle) {
  CountingEnv env;
  EncodedLines encoded;
  encoded.Rebuild(env, Numbered(0, 2048), FileEncoding::kAnsi);
  const Lines next = Numbered(1, 2048);
  const std::string whole = EncodeLines(env, next, FileEncoding::kAnsi);
  env.encoded_chars = 0;
  EXPECT_EQ(encoded.LineAdded(env, next, FileEncoding::kAnsi, 1), whole);
  EXPECT_LE(env.encoded_chars, 2 * (next.back().size() + 2));
}

}  // namespace
}  // namespace lw
