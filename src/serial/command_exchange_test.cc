/*
 * Runs SendUpsCommand against a scripted serial line on a fake clock, then checks the reply, the
 * log and the times of polls and reads. A test schedules bytes and failures on the line before
 * sending, or through on_write when the reply must follow the write. Time moves with the
 * exchange's own pauses, so the expected times follow from the 50 ms pause: two pauses before the
 * first poll, one before each later poll.
 */
#include "serial/command_exchange.h"

#include <gtest/gtest.h>

#include "log/fake_log_run.h"
#include "serial/fake_serial_port.h"

namespace lw {
namespace {

using Lines = std::vector<std::u16string>;

// The port keeps references to env and line, and writes to line when it is destroyed, so line has
// to be declared before it.
struct ExchangeTest : ::testing::Test, FakeLogRun<> {
  FakeSerialLine line;
  FakeSerialPort port{env, line};
  // Starts non-empty so that a test can tell a reply left alone from one that was cleared.
  std::u16string reply = u"old";

  void Send(const std::u16string& command, const ExchangeLimits& limits = {}) {
    SendUpsCommand(env, log, port, command, reply, limits);
  }
};

TEST_F(ExchangeTest, EmptyCommandDoesNothing) {
  Send(u"");
  EXPECT_EQ(reply, u"old");
  EXPECT_TRUE(line.writes.empty());
  EXPECT_TRUE(log.ActivityLog().empty());
}

TEST_F(ExchangeTest, ReplyCollectedByteForByte) {
  // The UPS answers 20 ms after the write, with a NUL and a byte above 127.
  line.on_write = [](FakeSerialLine& l, const std::string&, uint64_t now) {
    // The explicit length 5 carries the NUL through; without it the string would end after "(a".
    l.ReplyAt(now + 20, std::string("(a\0\xE9\r", 5));
  };
  Send(u"Q1\r");
  EXPECT_EQ(line.writes, std::vector<std::string>{"Q1\r"});
  EXPECT_EQ(reply, std::u16string(u"(a\0\u00E9\r", 5));
  // The first poll 100 ms after the write, then one more that finds nothing.
  EXPECT_EQ(line.poll_times, (std::vector<uint64_t>{100, 150}));
  // The log lines lack the CR that the reply keeps, while the NUL stays in them, hence the
  // explicit length of 20.
  EXPECT_EQ(Messages(), (Lines{u"Отправка комманды \"Q1\"...",
                               std::u16string(u"Получен ответ \"(a\0\u00E9\"", 20)}));
}

TEST_F(ExchangeTest, CommandCharactersGoOutAsTheirLowByte) {
  // U+0410 & 0xFF is 0x10, and U+00FF stays 0xFF.
  Send(u"\u0410\u00FF");
  EXPECT_EQ(line.writes, std::vector<std::string>{"\x10\xFF"});
  const std::u16string long_command(600, u'x');
  line.writes.clear();
  Send(long_command);  // sent whole, in pieces that fit the 256-byte buffer
  EXPECT_EQ(line.writes, (std::vector<std::string>{std::string(256, 'x'), std::string(256, 'x'),
                                                   std::string(88, 'x')}));
}

TEST_F(ExchangeTest, SilentAndLateUps) {
  line.on_write = [](FakeSerialLine& l, const std::string&, uint64_t now) {
    // The fake records a write before it calls on_write, so size 1 means the first command; the
    // second one schedules nothing.
    if (l.writes.size() == 1) l.ReplyAt(now + 120, "late\r");  // after the first poll
  };
  Send(u"Q1\r");
  EXPECT_EQ(reply, u"");
  EXPECT_EQ(env.clock_ms, 100u);
  EXPECT_EQ(Messages().back(), u"Получен ответ \"\"");
  // This exchange starts at 100 ms and first polls at 200 ms, when the bytes due at 120 ms have
  // arrived.
  Send(u"Q1\r");  // the late answer opens the next exchange
  EXPECT_EQ(reply, u"late\r");
}

TEST_F(ExchangeTest, LineErrorsAreLoggedAndTheBytesStillRead) {
  line.ReplyAt(0, "ab");
  // Keyed by poll number, counted from 1.
  line.poll_errors[1] = 8;
  Send(u"Q1\r");
  EXPECT_EQ(reply, u"ab");
  EXPECT_EQ(Messages()[1], u"ClearCommError.lpErrors = \"8\"!");
}

TEST_F(ExchangeTest, FailedWriteLogsAndPollsNothing) {
  line.fail_write = true;
  Send(u"Q1\r");
  EXPECT_EQ(line.polls, 0);
  // The old reply is cleared before the write, so a failed write does not leave it in place.
  EXPECT_EQ(reply, u"");
  EXPECT_EQ(Messages(), (Lines{u"Отправка комманды \"Q1\"...",
                               u"Ошибка при отправке команды \"Q1\"", u"Получен ответ \"\""}));
}

// The count of waiting bytes starts at 0 and a failed poll leaves it so, which ends the loop after
// one pass although "ab" has arrived.
TEST_F(ExchangeTest, FailedFirstPollEndsTheExchange) {
  line.ReplyAt(0, "ab");
  line.failing_polls = {1};
  line.error_code = 1117;
  Send(u"Q1\r");
  EXPECT_EQ(line.polls, 1);
  EXPECT_EQ(line.reads, 0);
  EXPECT_EQ(reply, u"");
  EXPECT_EQ(Messages()[1], u"Ошибка получения ClearCommError ErrorCode=\"1117\"");
  EXPECT_EQ(Messages().size(), 3u);
}

// The failed read consumes nothing, so "ab" is still there for pass 2. The failed poll in pass 3
// keeps the last count, 2, so the loop goes on and pass 4 picks up "cd"; pass 5 finds nothing and
// ends it.
TEST_F(ExchangeTest, LaterFailedPollSkipsTheReadAndFailedReadLoopsOn) {
  line.ReplyAt(0, "ab");
  line.ReplyAt(160, "cd");
  line.failing_reads = {1};  // pass 1 (100 ms): the read fails; pass 2 reads "ab"
  line.failing_polls = {3};  // pass 3 (200 ms): the poll fails, so no read
  Send(u"Q1\r");
  EXPECT_EQ(reply, u"abcd");
  EXPECT_EQ(line.poll_times, (std::vector<uint64_t>{100, 150, 200, 250, 300}));
  EXPECT_EQ(line.read_times, (std::vector<uint64_t>{100, 150, 250}));
  EXPECT_EQ(
      Messages(),
      (Lines{u"Отправка комманды \"Q1\"...", u"Ошибка при приеме ответа команды \"Q1\"",
             u"Ошибка получения ClearCommError ErrorCode=\"31\"", u"Получен ответ \"abcd\""}));
}

TEST_F(ExchangeTest, BoundsEndAnEndlessExchange) {
  const struct {
    const char* name;
    std::function<void(FakeSerialLine&)> setup;
    std::u16string stop_line;
    size_t reply_size;
  } cases[] = {
      {"a stream without end",
       [](FakeSerialLine& l) {
         // One byte is due at each multiple of 50 ms; the pass at 10000 ms has read those of 0 to
         // 10000, which makes 201.
         for (uint64_t t = 0; t < 20000; t += 50) l.ReplyAt(t, "x");
       },
       u"Прием ответа команды \"Q1\" прерван: прошло 10 секунд!", 201},
      {"a flood",
       [](FakeSerialLine& l) {
         // More than 256 bytes wait at each pass, so each read is full and the sixteenth reaches
         // 16 * 256 = 4096.
         for (uint64_t t = 0; t < 20000; t += 50) l.ReplyAt(t, std::string(255, 'y'));
       },
       u"Прием ответа команды \"Q1\" прерван: ответ длиннее 4096 символов!", 4096},
      {"a port that keeps failing",
       [](FakeSerialLine& l) {
         l.ReplyAt(0, "z");
         // Poll 1 reads "z" and leaves the count at 1; polls 2 to 6 then fail, which makes five in
         // a row before any second read.
         l.failing_polls = {2, 3, 4, 5, 6, 7};
         l.failing_reads = {2, 3, 4, 5, 6, 7};
       },
       u"Прием ответа команды \"Q1\" прерван: 5 ошибок подряд!", 1},
  };
  for (const auto& c : cases) {
    // A new run for each case starts with an empty log and its own clock, so the elapsed times do
    // not add up across cases.
    FakeLogRun<> run;
    FakeEnv& env = run.env;
    const LogWriter& log = run.log;
    FakeSerialLine line;
    c.setup(line);
    FakeSerialPort port(env, line);
    std::u16string reply;
    SendUpsCommand(env, run.log, port, u"Q1\r", reply);
    ASSERT_GE(log.ActivityLog().size(), 2u) << c.name;
    // The stop reason is the last line but one, since the reply is logged after it.
    EXPECT_EQ(log.ActivityLog()[log.ActivityLog().size() - 2].substr(kStampedLineMessageStart),
              c.stop_line)
        << c.name;
    EXPECT_EQ(reply.size(), c.reply_size) << c.name;
    EXPECT_LE(log.ActivityLog().size(), 10u) << c.name;
  }
}

}  // namespace
}  // namespace lw
