#include "log/console.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

TEST(Console, ConsoleGetsEveryLineAtOnceInItsCodePage) {
  FakeEnv env;
  env.output_kind = OutputKind::kCharacterDevice;
  Console console(env);
  EXPECT_TRUE(console.WriteLine(u"Жd"));
  EXPECT_TRUE(console.Write(u"x"));
  EXPECT_EQ(env.output_writes, (std::vector<std::string>{"\x86\x64\r\n"}));
  EXPECT_TRUE(console.Flush());
  EXPECT_EQ(env.output_writes.back(), "x");
}

TEST(Console, OnlyATerminalGetsControlCharactersShownAsHex) {
  // A retitle and a clear screen, a tab, DEL and two C1 characters (NEL,
  // CSI) among plain text; the line end stays real.
  const std::u16string text = u"a\x1B]0;t\a\x1B[2J\t\x7F\u0085\u009B\u0410";
  const struct {
    OutputKind kind;
    std::string shown;
  } cases[] = {
      {OutputKind::kTerminal, "a\\x1B]0;t\\x07\\x1B[2J\\x09\\x7F\\x85\\x9B\x80\r\n"},
      {OutputKind::kCharacterDevice, "a\x1B]0;t\a\x1B[2J\t\x7F??\x80\r\n"},
      {OutputKind::kOther, "a\x1B]0;t\a\x1B[2J\t\x7F??\xC0\r\n"},
  };
  for (const auto& c : cases) {
    FakeEnv env;
    env.output_kind = c.kind;
    Console console(env);
    EXPECT_TRUE(console.WriteLine(text));
    EXPECT_TRUE(console.Write(u"\x1B"));
    EXPECT_TRUE(console.FlushAtExit());
    const std::string tail = c.kind == OutputKind::kTerminal ? "\\x1B" : "\x1B";
    EXPECT_EQ(env.output, c.shown + tail) << static_cast<int>(c.kind);
  }
}

TEST(Console, RedirectedOutputGoesIn128ByteChunksAndAtExit) {
  FakeEnv env;
  env.output_kind = OutputKind::kOther;
  Console console(env);
  const std::u16string line(100, u'Ж');
  EXPECT_TRUE(console.WriteLine(line));  // 102 bytes: nothing handed over yet
  EXPECT_TRUE(console.Flush());
  EXPECT_TRUE(env.output_writes.empty());
  EXPECT_TRUE(console.WriteLine(line));  // 204 bytes: one chunk
  ASSERT_EQ(env.output_writes.size(), 1u);
  EXPECT_EQ(env.output_writes[0], std::string(100, '\xC6') + "\r\n" + std::string(26, '\xC6'));
  EXPECT_TRUE(console.FlushAtExit());
  EXPECT_EQ(env.output.size(), 204u);
}

TEST(Console, FailuresAreReported) {
  FakeEnv unknown;
  unknown.output_kind = OutputKind::kNotOpen;
  Console closed(unknown);
  EXPECT_FALSE(closed.WriteLine(u"a"));
  EXPECT_TRUE(unknown.output.empty());

  FakeEnv refusing;
  refusing.output_kind = OutputKind::kCharacterDevice;
  refusing.refuse_output = true;
  Console console(refusing);
  EXPECT_FALSE(console.WriteLine(u"a"));
}

}  // namespace
}  // namespace lw
