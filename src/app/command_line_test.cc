#include "app/command_line.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

using Words = std::vector<std::u16string>;

TEST(SplitCommandLine, Table) {
  const struct {
    const char16_t* line;
    Words arguments;
  } cases[] = {
      {u"", {}},
      {u"lw.exe", {}},
      {u"lw.exe use_port=COM3 beeper_off=true", {u"use_port=COM3", u"beeper_off=true"}},
      {u"\"C:\\Program Files\\lw.exe\" a", {u"a"}},
      {u"lw  \t a\r\nb ", {u"a", u"b"}},
      {u"lw \"ups_command=Q1 X\"", {u"ups_command=Q1 X"}},
      {u"lw ups_command=\"Q1 X\"tail", {u"ups_command=Q1 Xtail"}},
      {u"lw \"unterminated blank", {u"unterminated blank"}},
      {u"lw \"\" a", {u"a"}},      // a pair of quotes where a word begins
      {u"lw \"\"\"\" a", {u"a"}},  // two such pairs
      {u"lw a\"\"b", {u"ab"}},     // inside a word the pair just vanishes
      {u"lw \" \"", {u" "}},       // a quoted blank is a word
      {u"lw \"\"", {}},
      {u"lw a \x01 b", {u"a", u"b"}},  // controls separate like blanks
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << "case " << (&c - cases);
}

TEST(ProgramArguments, ArgvDropsOnlyTheProgramName) {
  Env::CommandLine argv_form;
  argv_form.argv = {u"/usr/bin/linewatcher", u"", u"a b"};
  EXPECT_EQ(ProgramArguments(argv_form), (Words{u"", u"a b"}));
  EXPECT_TRUE(ProgramArguments(Env::CommandLine{}).empty());

  Env::CommandLine text_form;
  text_form.is_text = true;
  text_form.text = u"lw \"a b\" c";
  EXPECT_EQ(ProgramArguments(text_form), (Words{u"a b", u"c"}));
}

}  // namespace
}  // namespace lw
