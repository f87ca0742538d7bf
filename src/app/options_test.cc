#include "app/options.h"

#include <gtest/gtest.h>

#include "platform/env.h"

namespace lw {
namespace {

using Args = std::vector<std::u16string>;
const std::u16string kSep(1, kPathSeparator);

RunSettings Read(const Args& args) {
  RunSettings settings;
  ReadArguments(args, settings);
  return settings;
}

TEST(ReadArguments, WhichValueWins) {
  EXPECT_EQ(Read({u"use_port=COM1", u"use_port=COM2"}).use_port, u"COM2");
  EXPECT_EQ(Read({u"use_port=COM1", u"use_port=COM2", u"use_port="}).use_port, u"");
  EXPECT_EQ(Read({u"USE_PORT=com2"}).use_port, u"com2");  // name folds, value keeps case
  EXPECT_EQ(Read({u"ups_command=a=b"}).ups_command, u"a=b");
  EXPECT_EQ(Read({u"log_file_name=it's.log"}).files.log_file_name, u"it,s.log");
  EXPECT_EQ(Read({u"info_file_name=a\"b"}).files.info_file_name, u"a,,b");
  EXPECT_EQ(Read({u"  use_port= COM3 \t"}).use_port, u" COM3");  // outer trim only
  EXPECT_EQ(Read({u"beeper_off=TRUE"}).beeper_off, u"TRUE");
  EXPECT_EQ(Read({u"Metrics_File_Name=it's\"x.prom"}).outputs.metrics_file_name, u"it,s,,x.prom");
  EXPECT_EQ(Read({u"HTML_file_name=it's.html"}).outputs.html_file_name, u"it,s.html");
  EXPECT_EQ(Read({u"Html_Readers=S-1-5-32-545"}).outputs.html_readers, u"S-1-5-32-545");
}

TEST(ReadArguments, IgnoredArguments) {
  for (const Args& args : {Args{u"use_port"}, Args{u"use_port =COM3"}, Args{u"help=1"}, Args{u"="},
                           Args{u"x"}, Args{u"=COM3"}, Args{u"use_portx=1"},
                           Args{u"metrics_file=x.prom"}, Args{u"html_file=x.html"}}) {
    const RunSettings s = Read(args);
    EXPECT_TRUE(s.use_port.empty() && s.ups_command.empty() && s.beeper_off.empty() &&
                s.files.temp_dir.empty() && s.files.log_file_name.empty() &&
                s.files.info_file_name.empty() && s.outputs.metrics_file_name.empty() &&
                s.outputs.html_file_name.empty() && !s.help)
        << "argument " << args.size();
  }
}

TEST(PowerOffMinutes, WholeMinutesFromZeroToAnHour) {
  const struct {
    Args args;
    std::optional<int> minutes;
  } cases[] = {
      {{u"power_off=5"}, 5},
      {{u"POWER_OFF=0"}, 0},
      {{u"power_off=60"}, 60},
      {{u"power_off=005"}, 5},
      {{u"power_off=61"}, std::nullopt},
      {{u"power_off=-1"}, std::nullopt},
      {{u"power_off=+5"}, std::nullopt},
      {{u"power_off= 5"}, std::nullopt},
      {{u"power_off=5m"}, std::nullopt},
      {{u"power_off="}, std::nullopt},
      {{u"power_off=00005"}, std::nullopt},
      {{u"power_off=\x0665"}, std::nullopt},  // an Arabic-Indic digit is no digit here
      {{u"power_off=9", u"power_off=x"}, std::nullopt},
      {{u"poweroff=5"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PowerOffMinutes(Read(c.args)), c.minutes) << "case " << (&c - cases);
  EXPECT_FALSE(Read({u"poweroff=5"}).power_off);
  EXPECT_EQ(Read({u"power_off=x"}).power_off, u"x");
}

TEST(ReadArguments, HelpWordIsExact) {
  EXPECT_TRUE(Read({u"help"}).help);
  EXPECT_TRUE(Read({u" help\t"}).help);
  EXPECT_FALSE(Read({u"HELP"}).help);
  EXPECT_FALSE(Read({u"Help"}).help);
}

TEST(ReadArguments, TempDirGetsOneSeparator) {
  EXPECT_EQ(Read({u"temp_dir=logs"}).files.temp_dir, u"logs" + kSep);
  EXPECT_EQ(Read({u"temp_dir=logs" + kSep}).files.temp_dir, u"logs" + kSep);
  EXPECT_EQ(Read({u"temp_dir="}).files.temp_dir, u"");
  // Only the platform's own separator counts.
  const std::u16string other = kPathSeparator == u'\\' ? u"/" : u"\\";
  EXPECT_EQ(Read({u"temp_dir=logs" + other}).files.temp_dir, u"logs" + other + kSep);
}

TEST(BeeperOffRequested, OnlyTrueInAnyLetterCase) {
  const struct {
    const char16_t* value;
    bool requested;
  } cases[] = {{u"true", true},   {u"TRUE", true},   {u"True", true}, {u"", false},
               {u" true", false}, {u"true ", false}, {u"yes", false}};
  for (const auto& c : cases) {
    RunSettings settings;
    settings.beeper_off = c.value;
    EXPECT_EQ(BeeperOffRequested(settings), c.requested) << "case " << (&c - cases);
  }
}

TEST(ReplaceAll, Table) {
  EXPECT_EQ(ReplaceAll(u"a'b'c", u"'", u","), u"a,b,c");
  EXPECT_EQ(ReplaceAll(u"\"\"", u"\"", u",,"), u",,,,");
  EXPECT_EQ(ReplaceAll(u"abc", u"", u"x"), u"abc");
  EXPECT_EQ(ReplaceAll(u"aaa", u"aa", u"b"), u"ba");  // left to right, no overlap
  EXPECT_EQ(ReplaceAll(u"", u"a", u"b"), u"");
}

TEST(ApplyEscapes, Table) {
  EXPECT_EQ(ApplyEscapes(u"Q#13#10"), u"Q\r\n");
  EXPECT_EQ(ApplyEscapes(u"##130"), u"#\r0");
  EXPECT_EQ(ApplyEscapes(u"$0x0D"), u"$0x0D");
  EXPECT_EQ(ApplyEscapes(u"a$0ab$0dc$0Ad$0D"), u"a\nb\rc\nd\r");
  EXPECT_EQ(ApplyEscapes(u"#1#3 $0G #"), u"#1#3 $0G #");
}

}  // namespace
}  // namespace lw
