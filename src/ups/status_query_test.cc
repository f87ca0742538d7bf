#include "ups/status_query.h"

#include <gtest/gtest.h>

#include "ups/fake_ups_run.h"

namespace lw {
namespace {

using Lines = std::vector<std::u16string>;

const std::string kReply = "(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r";

struct StatusTest : ::testing::Test, FakeUpsRun {
  FakeSerialLine line;
  FakeSerialPort port{env, line};
  PortSession session{u"COM1", port};

  // Each write is answered at once with the next of `replies`.
  void Answer(std::vector<std::string> replies) {
    line.on_write = [replies, n = size_t{0}](FakeSerialLine& l, const std::string&,
                                             uint64_t now) mutable {
      if (n < replies.size()) l.ReplyAt(now, replies[n++]);
    };
  }
  std::optional<std::u16string> Query(const std::string& reply) {
    Answer({reply});
    return RequestUpsStatus(context, session);
  }
};

TEST_F(StatusTest, ExampleReplyGivesTheSeventeenLines) {
  files.info_file_name = u"ups.txt";
  EXPECT_EQ(Query(kReply), u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r");
  EXPECT_EQ(line.writes, std::vector<std::string>{"Q1\r"});
  EXPECT_EQ(outputs.accepted, 1);
  const Lines expected{u"03.04.13 09:05:07:042",
                       std::u16string(48, u'-'),
                       u"IPPON UPS на порту \"COM1\"",
                       u"I/P voltage         : 220.5V",
                       u"I/P fault voltage   : 000.0V",
                       u"O/P voltage         : 220.5V",
                       u"O/P current         : 012%",
                       u"O/P frequency       : 50.0Hz",
                       u"Battery voltage     : 13.6V",
                       u"Temperature         : 30.0C",
                       u"UPS Status byte     : 00001001",
                       u"UPS Status.Utility  : 0=Normal",
                       u"UPS Status.Battery  : 0=Normal",
                       u"UPS Status.AVR      : 0=Normal",
                       u"UPS Status.UPS State: 0=Normal",
                       u"UPS Status.UPS Type : 1=Line-Interactive",
                       u"UPS Status.Test     : 0=Not in Progress",
                       u"UPS Status.Shutdown : 0=Not active",
                       u"UPS Status.Beeper   : 1=On"};
  EXPECT_EQ(log.StatusReport(), expected);
  EXPECT_EQ(DecodeText(env, env.files.at(env.Path(u"ups.txt"))).lines, expected);
}

TEST_F(StatusTest, EveryBitSetAndFieldsAsTheyCame) {
  ASSERT_TRUE(Query("(2x0.5 00 .0#220.5?012?50.0?13.6?-5.0?11111111\rtail"));
  const Lines& r = log.StatusReport();
  EXPECT_EQ(r[3], u"I/P voltage         : 2x0.5V");
  EXPECT_EQ(r[4], u"I/P fault voltage   : 00 .0V");
  EXPECT_EQ(r[9], u"Temperature         : -5.0C");
  EXPECT_EQ(r[11], u"UPS Status.Utility  : 1=Fail !");
  EXPECT_EQ(r[12], u"UPS Status.Battery  : 1=Low !");
  EXPECT_EQ(r[13], u"UPS Status.AVR      : 1=Active !");
  EXPECT_EQ(r[14], u"UPS Status.UPS State: 1=UPS Failed !");
  EXPECT_EQ(r[16], u"UPS Status.Test     : 1=In Progress");
  EXPECT_EQ(r[17], u"UPS Status.Shutdown : 1=Active");
}

TEST_F(StatusTest, AnythingButOneIsZero) {
  ASSERT_TRUE(
      Query("(220.5 000.0 220.5 012 50.0 13.6 30.0 0 x\x01"
            "2o1 \r"));
  EXPECT_EQ(log.StatusReport()[10], u"UPS Status byte     : 0 x\u00012o1 ");
  EXPECT_EQ(log.StatusReport()[16], u"UPS Status.Test     : 0=Not in Progress");
  EXPECT_EQ(log.StatusReport()[17], u"UPS Status.Shutdown : 1=Active");
  EXPECT_EQ(log.StatusReport()[18], u"UPS Status.Beeper   : 0=Off");
}

TEST_F(StatusTest, RefusedReplies) {
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"no reply", ""},
      {"46 characters, CR missing", kReply.substr(0, 46)},
      {"stray character first", "x" + kReply},
      {"no blank at 7", "(220.5,000.0 220.5 012 50.0 13.6 30.0 00001001\r"},
      {"no CR at 47", "(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\n"},
      {"no ( at 1", ")220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r"},
  };
  for (const auto& c : cases) {
    FakeUpsRun run;
    run.log.WriteLog(u"earlier", true);
    FakeSerialLine line;
    line.ReplyAt(0, c.reply);
    FakeSerialPort port(run.env, line);
    PortSession session{u"COM1", port};
    EXPECT_FALSE(RequestUpsStatus(run.context, session)) << c.name;
    EXPECT_TRUE(run.log.StatusReport().empty()) << c.name;
    EXPECT_EQ(run.outputs.accepted, 0) << c.name;
    EXPECT_EQ(run.log.ActivityLog().size(), 3u) << c.name;  // the earlier line, the exchange's two
  }
}

TEST_F(StatusTest, RefusedSecondQueryKeepsTheFilesReport) {
  files.info_file_name = u"ups.txt";
  Answer({kReply, "garbage\r"});
  ASSERT_TRUE(RequestUpsStatus(context, session));
  const std::string file = env.files.at(env.Path(u"ups.txt"));
  EXPECT_FALSE(RequestUpsStatus(context, session));
  EXPECT_TRUE(log.StatusReport().empty());
  EXPECT_EQ(env.files.at(env.Path(u"ups.txt")), file);
  EXPECT_EQ(outputs.accepted, 1);
}

}  // namespace
}  // namespace lw
