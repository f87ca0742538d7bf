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
// every encoding and by both ways of updating: the held bytes are reused
// only where they still fit.
TEST(EncodedLines, EachStepIsTheWholeEncoding) {
  const Lines empties(5, u"");
  const struct {
    const char* name;
    std::vector<Lines> steps;
    bool inside_change = false;  // one that UpdateForNewLine's callers must not make
  } cases[] = {
      {"grows a line at a time", {Numbered(0, 1), Numbered(0, 2), Numbered(0, 3)}},
      {"several new lines at once", {Numbered(0, 2), Numbered(0, 6)}},
      {"oldest drop as new come",
       {Numbered(0, 4), Numbered(1, 4), Numbered(3, 4), Numbered(3, 5)}},
      {"all old lines gone", {Numbered(0, 3), Numbered(10, 3)}},
      {"lines put in front", {Numbered(5, 3), Join(Numbered(0, 1), Numbered(5, 4))}},
      {"a held line changed",
       {Numbered(0, 4), Join(Join(Numbered(0, 1), {u"другая"}), Numbered(2, 3))},
       true},
      {"the same lines again", {Numbered(0, 3), Numbered(0, 3)}},
      {"repeated lines",
       {empties, Join(empties, {u""}), Join({u"x"}, empties), Join(empties, {u"x"})}},
      {"to nothing and back", {Numbered(0, 2), {}, Numbered(0, 2)}},
      {"first line that looks like a mark",
       {{u"яю 1", u"a"}, {u"a", u"юя"}, {u"юя", u"b"}, {u"b"}}},
      {"a new line, an old one changed at the front",
       {Numbered(0, 3), Join({u"другая"}, Numbered(1, 3))}},
      {"one line left, then a new one", {Numbered(0, 3), Numbered(2, 1), Numbered(2, 2)}},
  };
  using Step = const std::string& (EncodedLines::*)(Env&, const Lines&, FileEncoding);
  const Step ways[] = {&EncodedLines::Update, &EncodedLines::UpdateForNewLine};
  for (bool ansi_utf8 : {false, true}) {
    for (FileEncoding encoding : {FileEncoding::kAnsi, FileEncoding::kUtf8, FileEncoding::kUtf16Le,
                                  FileEncoding::kUtf16Be}) {
      for (const auto& c : cases) {
        for (Step way : ways) {
          if (c.inside_change && way != ways[0]) continue;
          FakeEnv env;
          env.ansi_utf8 = ansi_utf8;
          EncodedLines encoded;
          for (size_t step = 0; step < c.steps.size(); ++step)
            EXPECT_EQ((encoded.*way)(env, c.steps[step], encoding),
                      EncodeLines(env, c.steps[step], encoding))
                << c.name << ", step " << step << ", encoding " << int(encoding)
                << ", Ansi is UTF-8 " << ansi_utf8 << ", for a new line " << (way != ways[0]);
        }
      }
    }
  }
}

TEST(EncodedLines, EncodingChangedBetweenCalls) {
  FakeEnv env;
  EncodedLines encoded;
  const Lines lines = Numbered(0, 3);
  for (FileEncoding encoding : {FileEncoding::kAnsi, FileEncoding::kUtf16Be, FileEncoding::kUtf8,
                                FileEncoding::kAnsi})
    EXPECT_EQ(encoded.Update(env, lines, encoding), EncodeLines(env, lines, encoding))
        << int(encoding);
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
  encoded.Update(env, Numbered(0, 2048), FileEncoding::kAnsi);
  const Lines next = Numbered(1, 2048);
  const std::string whole = EncodeLines(env, next, FileEncoding::kAnsi);
  env.encoded_chars = 0;
  EXPECT_EQ(encoded.Update(env, next, FileEncoding::kAnsi), whole);
  EXPECT_LE(env.encoded_chars, 2 * (next.back().size() + 2));
}

}  // namespace
}  // namespace lw
