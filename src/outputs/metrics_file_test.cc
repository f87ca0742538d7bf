/*
 * Runs whole UPS dialogues on fakes and compares the metrics file with what MetricsText gives for
 * the expected status and time. The fake clock moves with the commands, so the time in the file
 * tells which reply caused the last save.
 */
#include "outputs/metrics_file.h"

#include <gtest/gtest.h>

#include "outputs/fake_outputs_run.h"
#include "ups/ups_dialogue.h"

namespace lw {
namespace {

// The start shared by the expected replies; tests append the eight flags and the CR.
const std::u16string kStatus = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 ";

struct MetricsFileTest : ::testing::Test, FakeOutputsRun<> {
  FakeSerialLine& line = ports.AddDevice(u"COM3");

  // The outputs are already built when the name is set here; MetricsFile refers to the name and
  // reads it at each save.
  MetricsFileTest() { settings.metrics_file_name = u"ups.prom"; }

  // The clock moves on ten seconds with every command the UPS gets.
  void TickOnEveryCommand() {
    // Wraps a copy of the handler set at this moment, so call this after the line's answers are
    // set up. The clock moves before the reply is made: the first command is answered at start +
    // 10.
    auto ups = line.on_write;
    line.on_write = [this, ups](FakeSerialLine& l, const std::string& command, uint64_t now) {
      env.unix_seconds += 10;
      ups(l, command, now);
    };
  }
  const std::string& File(const std::u16string& relative) {
    return env.files.at(env.Path(relative));
  }
};

TEST_F(MetricsFileTest, ShowsTheLastAcceptedStatusOfTheDialogue) {
  context.request.beeper_off = true;
  files.temp_dir = std::u16string(u"logs") + kPathSeparator;
  AnswerLikeAUps(line, "00001001");
  TickOnEveryCommand();
  const int64_t start = env.unix_seconds;
  ASSERT_TRUE(GetUpsStatus(context, u"COM3").answered);
  // Q1, Q (the beeper goes off), Q1: one save per accepted reply.
  EXPECT_EQ(env.replace_calls, 2);
  const std::u16string path = u"logs" + std::u16string(1, kPathSeparator) + u"ups.prom";
  EXPECT_EQ(File(path),
            MetricsText(AcceptedStatus{start + 30, u"COM3", kStatus + u"00001000\r"}, start + 30));
}

TEST_F(MetricsFileTest, ARefusedReplyChangesNothingAndTheRunEndRewritesTheRunTime) {
  context.request.command = u"T\r";
  AnswerLikeAUps(line);
  auto ups = line.on_write;
  // Spoils only the second Q1 reply; other commands go to the usual handler.
  line.on_write = [ups, queries = 0](FakeSerialLine& l, const std::string& command,
                                     uint64_t now) mutable {
    if (command == "Q1\r" && ++queries == 2) return l.ReplyAt(now, "(garbage\r");
    ups(l, command, now);
  };
  TickOnEveryCommand();
  // The first Q1 is the only accepted status here. The file must keep this time although two more
  // commands move the clock on by 20 seconds.
  const int64_t first_reply = env.unix_seconds + 10;
  ASSERT_TRUE(GetUpsStatus(context, u"COM3").answered);
  EXPECT_EQ(line.writes, (std::vector<std::string>{"Q1\r", "T\r", "Q1\r"}));
  const AcceptedStatus first{first_reply, u"COM3", kStatus + u"00001001\r"};
  EXPECT_EQ(File(u"ups.prom"), MetricsText(first, first_reply));

  // The run's end writes the same status again, with its old reply time but the new time of
  // writing.
  env.unix_seconds = first_reply + 100;
  EndRun();
  EXPECT_EQ(File(u"ups.prom"), MetricsText(first, first_reply + 100));
}

TEST_F(MetricsFileTest, NoNameNoFileAndAHeldFileStopsNothing) {
  settings.metrics_file_name.clear();
  AnswerLikeAUps(line);
  ASSERT_TRUE(GetUpsStatus(context, u"COM3").answered);
  EndRun();
  EXPECT_EQ(env.replace_calls, 0);

  settings.metrics_file_name = u"ups.prom";
  env.held_files.insert(env.Path(u"ups.prom"));
  ASSERT_TRUE(GetUpsStatus(context, u"COM3").answered);
  // The attempt on the held file is counted, and the dialogue still ends as answered.
  EXPECT_EQ(env.replace_calls, 1);
  EXPECT_EQ(Messages().back(), u"UPS Status.Beeper   : 1=On");  // no failure logged
}

}  // namespace
}  // namespace lw
