/*
 * Runs GetUpsStatus against fake serial ports and checks what it returns, what it writes to the
 * line, and what it logs and reports. A test that needs a port adds a device, scripts its replies,
 * makes the call and then inspects the recorded steps and writes. The table tests build a new
 * FakeUpsRun for each row, so no log line or write carries over from one row to the next.
 */
#include "ups/ups_dialogue.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ups/fake_ups_run.h"

namespace lw {
namespace {

using Strings = std::vector<std::string>;
using Lines = std::vector<std::u16string>;

// Inheriting the fake run lets a test body use context, ports, log, files and env directly; gtest
// constructs a new fixture for each test.
struct DialogueTest : ::testing::Test, FakeUpsRun {};

TEST_F(DialogueTest, PortThatDoesNotOpen) {
  EXPECT_FALSE(GetUpsStatus(context, u"").answered);
  EXPECT_FALSE(GetUpsStatus(context, u"COM4").answered);
  // The empty name is still tried, as "COM", while the log quotes it as given.
  EXPECT_EQ(ports.open_attempts, (Lines{u"COM", u"COM4"}));
  EXPECT_EQ(Messages(),
            (Lines{u"Попытка связи через \"\" ...", u"Попытка связи через \"COM4\" ..."}));
}

TEST_F(DialogueTest, EachFailedSetUpStepLogsItsLineAndClosesThePort) {
  const struct {
    const char* step;
    const char16_t* message;
  } cases[] = {
      {"ReadLineSettings", u"Не удалось получить настройки порта \"com12\"!"},
      {"WriteLineSettings", u"Не удалось установить настройки порта \"com12\"!"},
      {"SetQueueSizes", u"Не удалось настроить буферы ввода и вывода порта \"com12\"!"},
      {"ReadTimeouts", u"Не удалось получить таймауты порта \"com12\"!"},
      {"WriteTimeouts", u"Не удалось установить таймауты порта \"com12\"!"},
      {"Purge", u"Не удался сброс буфферов и очередей порта \"com12\"!"},
  };
  for (const auto& c : cases) {
    FakeUpsRun run;
    // The device is registered under the name the dialogue opens: "com12" becomes upper case with
    // the device prefix, which Windows needs for ports above COM9. The messages keep the user's
    // spelling.
    FakeSerialLine& line = run.ports.AddDevice(u"\\\\.\\COM12");
    AnswerLikeAUps(line);
    line.failing_step = c.step;
    EXPECT_FALSE(GetUpsStatus(run.context, u"com12").answered) << c.step;
    // The failing step is the last one recorded, so nothing after it was attempted.
    EXPECT_EQ(line.steps.back(), c.step);
    EXPECT_TRUE(line.writes.empty()) << c.step;
    EXPECT_FALSE(line.open) << c.step;
    EXPECT_EQ(run.Messages(), (Lines{u"Попытка связи через \"com12\" ...", c.message})) << c.step;
  }
}

// After a valid status come "Q\r" if the beeper is on and asked off, then the command, then a
// second "Q1\r". That last query depends on the request, not on what was sent: "beeper off, asked
// off" sends nothing between, yet queries twice. A command that is just Q1, ignoring case and
// surrounding blanks or CR, is not sent and adds no query of its own.
TEST_F(DialogueTest, WhatFollowsAValidStatus) {
  const struct {
    const char* name;
    // The last digit is the beeper: "00001001" has it on, "00001000" off.
    std::string bits;
    bool beeper_off;
    std::u16string command;  // after the escapes
    Strings writes;
    bool silenced;  // what the dialogue says it did
    bool command_sent;
  } cases[] = {
      {"beeper on, asked off", "00001001", true, u"", {"Q1\r", "Q\r", "Q1\r"}, true, false},
      {"beeper on, not asked", "00001001", false, u"", {"Q1\r"}, false, false},
      {"beeper off, asked off", "00001000", true, u"", {"Q1\r", "Q1\r"}, false, false},
      {"command", "00001000", false, u"T\r", {"Q1\r", "T\r", "Q1\r"}, false, true},
      {"Q1 with CR is no command", "00001000", false, u"Q1\r", {"Q1\r"}, false, false},
      {"q1 with blanks", "00001000", true, u" q1 ", {"Q1\r", "Q1\r"}, false, false},
      {"Q1X is one", "00001000", false, u"Q1X", {"Q1\r", "Q1X", "Q1\r"}, false, true},
      {"Q1 1 is one", "00001000", false, u"Q1 1", {"Q1\r", "Q1 1", "Q1\r"}, false, true},
      {"leading blank kept", "00001000", false, u" T\r", {"Q1\r", " T\r", "Q1\r"}, false, true},
      {"lone CR", "00001000", false, u"\r", {"Q1\r", "\r", "Q1\r"}, false, true},
      {"all three", "00001001", true, u"T\r", {"Q1\r", "Q\r", "T\r", "Q1\r"}, true, true},
      // Only "1" is a sounding beeper.
      {"beeper bit neither 0 nor 1", "0000100x", true, u"", {"Q1\r", "Q1\r"}, false, false},
  };
  for (const auto& c : cases) {
    FakeUpsRun run;
    run.context.request = UpsRequest{c.beeper_off, c.command};
    FakeSerialLine& line = run.ports.AddDevice(u"COM3");
    AnswerLikeAUps(line, c.bits);
    const DialogueOutcome outcome = GetUpsStatus(run.context, u"COM3");
    EXPECT_TRUE(outcome.answered) << c.name;
    EXPECT_EQ(outcome.beeper_silenced, c.silenced) << c.name;
    EXPECT_EQ(outcome.command_sent, c.command_sent) << c.name;
    EXPECT_EQ(run.context.request.command, c.command) << c.name;  // the request stays as asked
    EXPECT_EQ(line.writes, c.writes) << c.name;
    EXPECT_FALSE(line.open) << c.name;
    // The second query reuses the open port, so set-up appears once even in rows with several
    // writes.
    EXPECT_EQ(line.steps, (Strings{"ReadLineSettings", "WriteLineSettings", "SetQueueSizes",
                                   "ReadTimeouts", "WriteTimeouts", "Purge"}));
    // 2400 8N1; reads as the exchange expects them, every write bounded at 10 s.
    EXPECT_EQ(line.line_settings,
              (LineSettings{2400, 8, LineSettings::Parity::kNone, LineSettings::StopBits::kOne}))
        << c.name;
    EXPECT_EQ(line.timeouts, (PortTimeouts{20, 20, 20, 10000})) << c.name;
  }
}

TEST_F(DialogueTest, BeeperLineJoinsTheReportBeforeTheSecondQueryReplacesIt) {
  context.request.beeper_off = true;
  files.info_file_name = u"ups.txt";
  AnswerLikeAUps(ports.AddDevice(u"COM3"));
  // Capture the report file as it stood before the second query.
  std::string after_beeper;
  FakeSerialLine& line = ports.AddDevice(u"COM3");
  // Keeps the scripted UPS so that the wrapper can pass each command on to it.
  auto ups = line.on_write;
  line.on_write = [&](FakeSerialLine& l, const std::string& command, uint64_t now) {
    // The beeper line is already in the file when "Q\r" goes out, so this is the last look before
    // the second query.
    if (command == "Q\r") after_beeper = env.files.at(env.Path(u"ups.txt"));
    ups(l, command, now);
  };
  ASSERT_TRUE(GetUpsStatus(context, u"COM3").answered);
  const Lines first = DecodeText(env, after_beeper).lines;
  // 19 lines of status plus the beeper line; the second status brings the report back to 19.
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first.back(), u"Beeper UPS включен, посылаем комманду на отключение!");
  EXPECT_EQ(log.StatusReport().size(), 19u);
  EXPECT_EQ(log.StatusReport().back(), u"UPS Status.Beeper   : 0=Off");
}

TEST_F(DialogueTest, FailureAfterAValidStatusStillAnswersTrue) {
  context.request.command = u"T\r";
  FakeSerialLine& line = ports.AddDevice(u"COM3");
  AnswerLikeAUps(line);
  auto ups = line.on_write;
  line.on_write = [ups](FakeSerialLine& l, const std::string& command, uint64_t now) {
    if (command == "T\r") throw std::runtime_error("broken");
    ups(l, command, now);
  };
  // This number must come back in the log as "Error 6".
  env.last_error = 6;
  EXPECT_TRUE(GetUpsStatus(context, u"COM3").answered);
  EXPECT_FALSE(line.open);
  const Lines messages = Messages();
  EXPECT_EQ(Lines(messages.end() - 2, messages.end()),
            (Lines{u"Исключение в GetUpsStatus(COM3)!", u"Error 6"}));
  // The exception ends the dialogue: the failed command is recorded, but no second "Q1\r" follows.
  EXPECT_EQ(line.writes, (Strings{"Q1\r", "T\r"}));
}

TEST_F(DialogueTest, NoUpsOnAnOpenPort) {
  FakeSerialLine& line = ports.AddDevice(u"COM3");
  line.ReplyAt(0, "garbage\r");
  // An earlier line, which must be gone from the status report even though no valid status
  // replaces it.
  log.WriteLog(u"old", true);
  EXPECT_FALSE(GetUpsStatus(context, u"COM3").answered);
  EXPECT_EQ(line.writes, Strings{"Q1\r"});
  EXPECT_TRUE(log.StatusReport().empty());
  EXPECT_FALSE(line.open);
}

}  // namespace
}  // namespace lw
