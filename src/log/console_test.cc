#include "log/console.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fake_env.h"
#include "platform/text.h"

namespace lw {
namespace {

// A terminal whose codeset is UTF-8 (no table) or knows only the
// characters in its table, besides ASCII; anything else becomes '?'.
using CodesetTable = std::map<std::u16string, std::string>;

class TerminalEnv : public FakeEnv {
 public:
  explicit TerminalEnv(const CodesetTable* table) : table_(table) {
    output_kind = OutputKind::kTerminal;
  }
  bool ConsoleIsUtf8() override { return !table_; }
  std::string EncodeConsole(const std::u16string& text) override {
    if (!table_) return ToUtf8(text);
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] < 0x80) {
        out.push_back(static_cast<char>(text[at]));
        continue;
      }
      const size_t length = text[at] >= 0xD800 && text[at] <= 0xDBFF ? 2 : 1;
      const auto it = table_->find(text.substr(at, length));
      out += it != table_->end() ? it->second : "?";
      at += length - 1;
    }
    return out;
  }

 private:
  const CodesetTable* table_;
};

TEST(Console, ConsoleGetsEveryLineAtOnceInItsCodePage) {
  FakeEnv env;
  env.output_kind = OutputKind::kTerminal;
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

TEST(Console, TerminalGetsNoByteItCouldActOnFromOutsideText) {
  const CodesetTable koi8r = {{u"Ж", "\xF6"}, {u"д", "\xC4"}, {u"─", "\x80"},
                              {u"⌡", "\x9B"}, {u"°", "\x9C"}, {u"²", "\x9D"}};
  const CodesetTable cp866 = {{u"Ж", "\x86"}, {u"д", "\xA4"}, {u"─", "\xC4"}, {u"°", "\xF8"}};
  const CodesetTable cp1251 = {{u"џ", "\x9F"}, {u"Ў", "\xA1"}};
  const CodesetTable shift_jis = {
      {u"Ж", "\x84\x47"}, {u"д", "\x84\x74"}, {u"─", "\x84\x9F"}, {u"時", "\x8E\x9E"}};
  const CodesetTable gb18030 = {{u"\U0001F600", "\x94\x39\xFC\x36"}};
  // A stateful codeset switches to its double bytes with ESC sequences.
  const CodesetTable iso2022jp = {{u"時", "\x1B$B;~\x1B(B"}};
  const struct {
    const char* codeset;
    const CodesetTable* table;
    std::u16string text;
    std::string shown;
  } cases[] = {
      // The program's own words, even where a letter is a byte 0x80-0x9F.
      {"UTF-8", nullptr, u"Жд ok", "\xD0\x96\xD0\xB4 ok"},
      {"KOI8-R", &koi8r, u"Жд ok", "\xF6\xC4 ok"},
      {"866", &cp866, u"Жд ok", "\x86\xA4 ok"},
      {"Shift_JIS", &shift_jis, u"Жд", "\x84\x47\x84\x74"},
      // Reply bytes B2 "0;t" B0, which KOI8-R would write as OSC ... ST,
      // and every other byte of a reply beyond printable ASCII.
      {"KOI8-R", &koi8r,
       u"\u00B2"
       u"0;t\u00B0",
       "\\xB20;t\\xB0"},
      {"UTF-8", nullptr,
       u"\u00B2"
       u"0;t\u00B0\u00E9\u00FF",
       "\\xB20;t\\xB0\\xE9\\xFF"},
      {"866", &cp866, u"\u00B0", "\\xB0"},
      // C0, DEL and C1 in any text.
      {"UTF-8", nullptr, u"\x1B[2J\t\x7F\u009B", "\\x1B[2J\\x09\\x7F\\x9B"},
      {"KOI8-R", &koi8r, u"\x1B]0;t\a", "\\x1B]0;t\\x07"},
      // Other characters by the bytes their codeset writes.
      {"UTF-8", nullptr, u"─時\U0001F600", "\xE2\x94\x80\xE6\x99\x82\xF0\x9F\x98\x80"},
      {"KOI8-R", &koi8r, u"─⌡", "\\x80\\x9B"},
      {"1251", &cp1251, u"џЎ", "\\x9F\xA1"},
      {"866", &cp866, u"─", "\xC4"},
      {"Shift_JIS", &shift_jis, u"a─時", "a\\x84\\x9F\\x8E\\x9E"},
      {"GB18030", &gb18030, u"\U0001F600", "\\x94\\x39\\xFC\\x36"},
      {"ISO-2022-JP", &iso2022jp, u"時", "\\x1B\\x24\\x42\\x3B\\x7E\\x1B\\x28\\x42"},
  };
  for (const auto& c : cases) {
    TerminalEnv env(c.table);
    Console console(env);
    EXPECT_TRUE(console.WriteLine(c.text));
    EXPECT_EQ(env.output, c.shown + "\r\n") << c.codeset << " " << ToUtf8(c.text);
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
  refusing.output_kind = OutputKind::kTerminal;
  refusing.refuse_output = true;
  Console console(refusing);
  EXPECT_FALSE(console.WriteLine(u"a"));
}

}  // namespace
}  // namespace lw
