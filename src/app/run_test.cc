#include "app/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <tuple>

#include "app/usage_text.h"
#include "log/log_writer.h"
#include "log/text_file.h"
#include "log/timestamp.h"
#include "outputs/metrics_text.h"
#include "outputs/page_history.h"
#include "outputs/run_events.h"
#include "platform/fake_env.h"
#include "platform/text.h"
#include "serial/fake_serial_port.h"
#include "ups/fake_ups_run.h"

namespace lw {
namespace {

using Args = std::vector<std::u16string>;

Env::CommandLine Argv(const Args& args) {
  Env::CommandLine line;
  line.argv = {u"linewatcher"};
  line.argv.insert(line.argv.end(), args.begin(), args.end());
  return line;
}

// A run on a machine without serial ports.
int RunWithoutPorts(FakeEnv& env) {
  FakeSerialPorts ports(env);
  return RunProgram(env, ports);
}

// The messages of a saved activity log, timestamps cut off.
Args LoggedMessages(FakeEnv& env, const std::u16string& file) {
  Args messages;
  for (const auto& line : DecodeText(env, env.files.at(env.Path(file))).lines)
    messages.push_back(
        line.size() > kStampedLineMessageStart ? line.substr(kStampedLineMessageStart) : line);
  return messages;
}

TEST(RunProgram, HelpDecision) {
  const struct {
    Args args;
    bool help;
  } cases[] = {
      {{}, true},
      {{u"use_port=COM3"}, true},
      {{u"beeper_off=TRUE"}, false},
      {{u"BEEPER_OFF=True"}, false},
      {{u"beeper_off=yes", u"ups_command=Q#13"}, false},
      {{u"beeper_off= true"}, true},
      {{u"help", u"beeper_off=true", u"ups_command=Q"}, true},
      {{u"HELP", u"beeper_off=true"}, false},
      {{u"Help"}, true},
      {{u""}, true},  // an empty argument is still an argument, but asks for nothing
      {{u"metrics_file_name=ups.prom"}, true},
      {{u"html_file_name=ups.html"}, true},
      {{u"event_log=true"}, true},
      {{u"power_off=5"}, true},
  };
  for (const auto& c : cases) {
    FakeEnv env;
    env.command_line = Argv(c.args);
    EXPECT_EQ(RunWithoutPorts(env), 0);
    const std::vector<uint32_t> help_pauses{kHelpPauseMs, kFinalPauseMs};
    const std::vector<uint32_t> work_pauses{kFinalPauseMs};
    EXPECT_EQ(env.sleeps, c.help ? help_pauses : work_pauses) << "case " << (&c - cases);
  }
}

// A help run loads the activity log as any run does, and touches no other
// file and no port: no temp_dir made, no lock taken, no port listed or
// opened.
TEST(RunProgram, HelpRunPrintsBannerAndUsageAndWritesNothing) {
  FakeEnv env;
  env.output_kind = OutputKind::kTerminal;
  const std::string old_log = "\xEF\xBB\xBFold line\r\n";
  env.files[env.Path(u"ups.log")] = old_log;
  env.command_line =
      Argv({u"help", u"log_file_name=ups.log", u"info_file_name=ups.txt",
            u"metrics_file_name=ups.prom", u"html_file_name=ups.html", u"temp_dir=logs"});
  env.expected_paths = {{env.Path(u"logs" + std::u16string(1, kPathSeparator) + u"ups.log")}};
  FakeSerialPorts ports(env);
  ports.AddDevice(u"COM1");
  ports.expected.emplace();
  RunProgram(env, ports);

  EXPECT_EQ(env.unexpected, Args{});
  EXPECT_EQ(ports.unexpected, Args{});
  EXPECT_EQ(env.replace_calls, 0);
  EXPECT_EQ(env.files.at(env.Path(u"ups.log")), old_log);
  // A console gets every line on its own, in its own code page (866 here).
  ASSERT_EQ(env.output_writes.size(), 3u + 21u);
  EXPECT_EQ(env.output_writes[0], "Console control programm for IPPON UPS\r\n");
  EXPECT_EQ(env.output_writes[2], std::string(77, '-') + "\r\n");
  EXPECT_EQ(env.output_writes[3].substr(0, 4), "\x88\xe1\xaf\xae");  // "Испо" in 866
  const std::string& last = env.output_writes.back();
  EXPECT_EQ(last.substr(0, 22), std::string(22, ' '));
  EXPECT_NE(last.back(), '\n');
}

TEST(RunProgram, RedirectedOutputIsAnsiAndBuffered) {
  FakeEnv env;
  env.output_kind = OutputKind::kOther;
  env.command_line = Argv({});
  RunWithoutPorts(env);
  for (size_t i = 0; i + 1 < env.output_writes.size(); ++i)
    EXPECT_EQ(env.output_writes[i].size(), 128u);
  std::u16string expected;
  for (const auto& line : BannerLines()) expected += line + u"\r\n";
  for (const auto& line : UsageLines()) expected += line + u"\r\n";
  expected.resize(expected.size() - 2);
  EXPECT_EQ(env.output, FakeCp1251(expected));
}

TEST(RunProgram, WorkRunLogsStartAndEndLines) {
  FakeEnv env;
  env.command_line =
      Argv({u"use_port=COM3", u"beeper_off=True", u"ups_command=Q#13", u"log_file_name=ups.log"});
  EXPECT_EQ(RunWithoutPorts(env), 0);
  EXPECT_EQ(LoggedMessages(env, u"ups.log"),
            (Args{std::u16string(46, u'-'), u"Начало работы ...",
                  u"По возможности, использовать порт \"COM3\".",
                  u"Отключить beeper UPS, если включен.", u"Комманда UPS \"Q#13\".",
                  u"Попытка связи через \"COM3\" ...", u"Из реестра системы получены порты: \"\"",
                  u"Перебором получены порты: \"\"", u"UPS не найден!", u"Завершение работы ..."}));
}

TEST(RunProgram, EmptyPortAndBeeperOnlyLogNoPortLine) {
  FakeEnv env;
  env.command_line = Argv({u"use_port=", u"beeper_off=true", u"log_file_name=ups.log"});
  RunWithoutPorts(env);
  EXPECT_EQ(
      LoggedMessages(env, u"ups.log"),
      (Args{std::u16string(46, u'-'), u"Начало работы ...", u"Отключить beeper UPS, если включен.",
            u"Попытка связи через \"\" ...", u"Из реестра системы получены порты: \"\"",
            u"Перебором получены порты: \"\"", u"UPS не найден!", u"Завершение работы ..."}));
}

TEST(RunProgram, WorkRunWithoutUpsEndsWithTheRunMetricsAndPage) {
  FakeEnv env;
  env.command_line = Argv({u"beeper_off=true", u"temp_dir=logs", u"metrics_file_name=ups.prom",
                           u"html_file_name=ups.html"});
  RunWithoutPorts(env);
  const std::u16string sep(1, kPathSeparator);
  EXPECT_EQ(env.files.at(env.Path(u"logs" + sep + u"ups.prom")),
            MetricsText(std::nullopt, env.unix_seconds));
  EXPECT_EQ(ReadHistoryBlock(env.files.at(env.Path(u"logs" + sep + u"ups.html"))),
            (std::vector<HistoryEntry>{HistoryEntry{env.unix_seconds, {}, {}}}));
  EXPECT_EQ(env.replace_calls, 2);
}

// A reader that is no SID is granted nothing, and the run says so once;
// a SID reaches the page's save.
TEST(RunProgram, PageReadersAreASidOrNothing) {
  for (const char16_t* readers : {u"S-1-5-32-545", u"Users"}) {
    FakeEnv env;
    env.command_line =
        Argv({u"beeper_off=true", u"log_file_name=ups.log", u"html_file_name=ups.html",
              std::u16string(u"html_readers=") + readers});
    RunWithoutPorts(env);
    const bool sid = readers[0] == u'S';
    EXPECT_EQ(env.readers.count(env.Path(u"ups.html")), sid ? 1u : 0u);
    const Args messages = LoggedMessages(env, u"ups.log");
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         u"Параметр html_readers=\"Users\" не является SID (вида S-1-5-32-545), "
                         u"право чтения страницы не дано!"),
              sid ? 0 : 1);
  }
}

// A failure in the run: both handler lines, no end line, the same exit.
class ThrowingCommandLine : public FakeEnv {
 public:
  CommandLine ReadCommandLine() override { throw std::bad_alloc(); }
};

TEST(RunProgram, FailureHandlerLogsTwoLinesAndEndsNormally) {
  ThrowingCommandLine env;
  env.last_error = 5;
  EXPECT_EQ(RunWithoutPorts(env), 0);
  EXPECT_EQ(env.sleeps, std::vector<uint32_t>{kFinalPauseMs});
  const std::string out = env.output;
  EXPECT_NE(out.find(FakeCp1251(u" Исключение в главном потоке программы!\r\n")),
            std::string::npos);
  EXPECT_NE(out.find(" Error 5\r\n"), std::string::npos);
  EXPECT_EQ(out.find(FakeCp1251(u"Завершение")), std::string::npos);
}

// Standard output that takes nothing: every write is still tried, and
// counted.
class RefusingOutput : public FakeEnv {
 public:
  bool WriteStandardOutput(const std::string&) override {
    ++attempts;
    return false;
  }
  int attempts = 0;
};

// With no one reading the console the run does all it would do otherwise:
// a work run saves its whole log, a help run tries every line, pauses and
// writes nothing.
TEST(RunProgram, RefusedStandardOutputChangesNothingElse) {
  const Args work_log{std::u16string(46, u'-'),
                      u"Начало работы ...",
                      u"Отключить beeper UPS, если включен.",
                      u"Попытка связи через \"\" ...",
                      u"Из реестра системы получены порты: \"\"",
                      u"Перебором получены порты: \"\"",
                      u"UPS не найден!",
                      u"Завершение работы ..."};
  const struct {
    OutputKind kind;
    bool help;
  } cases[] = {
      {OutputKind::kTerminal, false}, {OutputKind::kOther, false},  {OutputKind::kNotOpen, false},
      {OutputKind::kTerminal, true},  {OutputKind::kNotOpen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    RefusingOutput env;
    env.output_kind = c.kind;
    env.command_line = Argv({c.help ? u"help" : u"beeper_off=true", u"log_file_name=ups.log",
                             u"info_file_name=ups.txt"});
    EXPECT_EQ(RunWithoutPorts(env), 0);
    if (c.help) {
      EXPECT_EQ(env.sleeps, (std::vector<uint32_t>{kHelpPauseMs, kFinalPauseMs}));
      EXPECT_EQ(env.replace_calls, 0);
      // A console is handed each banner and usage line on its own.
      if (c.kind == OutputKind::kTerminal) {
        EXPECT_EQ(env.attempts, 3 + 21);
      }
    } else {
      EXPECT_EQ(env.sleeps, std::vector<uint32_t>{kFinalPauseMs});
      EXPECT_EQ(LoggedMessages(env, u"ups.log"), work_log);
      if (c.kind == OutputKind::kTerminal) {
        EXPECT_EQ(env.attempts, 3 + 8);
      }
    }
    if (c.kind == OutputKind::kNotOpen) {
      EXPECT_EQ(env.attempts, 0);
    }
  }
}

// A work run with a log holds the log's lock file from before the load to
// its end; one that waited in vain for it says so after its start line. A
// help run takes no lock.
class LockWatchingEnv : public FakeEnv {
 public:
  std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head,
                                       uint64_t tail) override {
    held_at_load = locks_held.count(path + u".lock") > 0;
    return FakeEnv::ReadFileEnds(path, head, tail);
  }
  bool held_at_load = false;
};

TEST(RunProgram, WorkRunHoldsTheLogsLock) {
  LockWatchingEnv env;
  env.files[env.Path(u"ups.log")] = "old\r\n";
  env.command_line = Argv({u"beeper_off=true", u"log_file_name=ups.log"});
  RunWithoutPorts(env);
  EXPECT_TRUE(env.held_at_load);
  EXPECT_TRUE(env.locks_held.empty());
  EXPECT_EQ(LoggedMessages(env, u"ups.log")[2], std::u16string(46, u'-'));

  FakeEnv help;
  help.command_line = Argv({u"log_file_name=ups.log"});
  RunWithoutPorts(help);
  EXPECT_EQ(help.lock_tries, 0);
}

// Notes what the console showed when the run first tried the log's lock.
class LockTimingEnv : public FakeEnv {
 public:
  LockAttempt TryLockFile(const std::u16string& path) override {
    if (lock_tries == 0) output_at_first_try = output;
    return FakeEnv::TryLockFile(path);
  }
  std::string output_at_first_try;
};

// The console's messages after the banner, timestamps cut off (UTF-8).
Args ConsoleMessages(FakeEnv& env) {
  Args messages;
  std::u16string text = env.DecodeAnsi(env.output);
  for (size_t line = 0, start = 0, end; (end = text.find(u"\r\n", start)) != text.npos;
       start = end + 2, ++line) {
    if (line >= BannerLines().size()) {
      messages.push_back(
          text.substr(start + kStampedLineMessageStart, end - start - kStampedLineMessageStart));
    }
  }
  return messages;
}

// The banner is out before a run waits for the log's lock; whatever kept
// the lock from the run is said after its start lines, which stay
// together, and before the search.
TEST(RunProgram, LockTroubleIsSaidAfterTheStartLines) {
  const std::u16string quoted_log = u"Журнал \"" + FakeEnv().Path(u"ups.log") + u"\"";
  const std::u16string busy =
      quoted_log + u" занят другим запуском дольше 60 секунд, продолжаем без блокировки!";
  const std::u16string unavailable =
      quoted_log + u" не удалось заблокировать, продолжаем без блокировки!";
  const struct {
    const char* name;
    uint64_t held_elsewhere_until;  // 0: free
    bool lock_file_is_a_directory;
    const char16_t* log_option;
    std::u16string said;  // empty: nothing
    uint64_t waited;
  } cases[] = {
      {"free", 0, false, u"log_file_name=ups.log", u"", 0},
      {"held for 5 s", 5000, false, u"log_file_name=ups.log", u"", 5000},
      {"held for good", UINT64_MAX, false, u"log_file_name=ups.log", busy, kLockWaitMs},
      {"no lock to be had", 0, true, u"log_file_name=ups.log", unavailable, 0},
      {"no log", UINT64_MAX, true, u"info_file_name=ups.txt", u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LockTimingEnv env;
    env.output_kind = OutputKind::kTerminal;  // each line handed over at once
    env.ansi_utf8 = true;
    if (c.held_elsewhere_until != 0)
      env.locks_held_elsewhere[env.Path(u"ups.log.lock")] = c.held_elsewhere_until;
    if (c.lock_file_is_a_directory) env.directories.insert(env.Path(u"ups.log.lock"));
    env.command_line = Argv({u"beeper_off=true", c.log_option});
    RunWithoutPorts(env);
    if (env.lock_tries > 0) {
      std::u16string banner;
      for (const auto& line : BannerLines()) banner += line + u"\r\n";
      EXPECT_EQ(env.output_at_first_try, env.EncodeConsole(banner));
    }
    Args start{std::u16string(46, u'-'), u"Начало работы ...",
               u"Отключить beeper UPS, если включен."};
    if (!c.said.empty()) start.push_back(c.said);
    start.push_back(u"Попытка связи через \"\" ...");
    const Args messages = ConsoleMessages(env);
    ASSERT_GE(messages.size(), start.size());
    EXPECT_EQ(Args(messages.begin(), messages.begin() + start.size()), start);
    EXPECT_EQ(env.clock_ms, c.waited + kFinalPauseMs);
  }
}

// What an event says, less its text: the message table makes that.
using EventOutline = std::tuple<uint16_t, SystemEvent::Level, Args>;
std::vector<EventOutline> Outlines(const std::vector<SystemEvent>& events) {
  std::vector<EventOutline> outlines;
  for (const SystemEvent& e : events) outlines.emplace_back(e.id, e.level, e.inserts);
  return outlines;
}

// The inserts of a state event for the fake UPS's fields.
Args StateInserts(const char16_t* port, const char16_t* bits) {
  return {port, u"220.5V", u"000.0V", u"220.5V", u"012%", u"50.0Hz", u"13.6V", u"30.0C", bits};
}

// With event_log=true a work run ends by reporting its outcome: the
// beeper silenced, then the state by the status page's precedence.
TEST(RunProgram, EventLogGetsTheRunsOutcome) {
  using Level = SystemEvent::Level;
  const struct {
    const char* name;
    Args args;
    const char* bits;  // the UPS on COM3; none: a silent COM1; "": no port at all
    std::vector<EventOutline> events;
  } cases[] = {
      {"on mains",
       {u"use_port=COM3", u"beeper_off=true"},
       "00001000",
       {{1001, Level::kInformation, StateInserts(u"COM3", u"00001000")}}},
      {"beeper silenced",
       {u"beeper_off=true"},
       "00001001",
       {{1006, Level::kInformation, {u"COM3"}},
        {1001, Level::kInformation, StateInserts(u"COM3", u"00001000")}}},
      {"beeper left sounding",
       {u"use_port=COM3", u"ups_command=T#13"},
       "00001001",
       {{1001, Level::kInformation, StateInserts(u"COM3", u"00001001")}}},
      {"on battery",
       {u"use_port=COM3", u"beeper_off=true"},
       "10001000",
       {{1002, Level::kWarning, StateInserts(u"COM3", u"10001000")}}},
      {"battery low",
       {u"use_port=COM3", u"beeper_off=true"},
       "11001000",
       {{1003, Level::kError, StateInserts(u"COM3", u"11001000")}}},
      {"UPS failed",
       {u"use_port=COM3", u"beeper_off=true"},
       "11011000",
       {{1004, Level::kError, StateInserts(u"COM3", u"11011000")}}},
      {"no UPS",
       {u"use_port=COM9", u"beeper_off=true"},
       nullptr,
       {{1005, Level::kError, {u"COM9, COM1"}}}},
      {"no UPS, no port", {u"beeper_off=true"}, "", {{1005, Level::kError, {u"нет"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    FakeSerialPorts ports(env);
    if (c.bits && *c.bits) {
      AnswerLikeAUps(ports.AddDevice(u"COM3"), c.bits);
      ports.listed = {{ListedPort::Kind::kText, u"COM3"}};
    } else if (!c.bits) {
      // COM9 is named but missing; COM1, listed and found by probing,
      // never answers.
      ports.AddDevice(u"COM1");
      ports.listed = {{ListedPort::Kind::kText, u"COM1"}};
    }
    Args args = c.args;
    args.push_back(u"log_file_name=ups.log");
    args.push_back(u"Event_Log=TRUE");
    env.command_line = Argv(args);
    EXPECT_EQ(RunProgram(env, ports), 0);
    EXPECT_EQ(Outlines(env.system_events), c.events);
    EXPECT_EQ(LoggedMessages(env, u"ups.log").back(), u"Завершение работы ...");
  }
}

// A file of which no save succeeded in the run is named once, after the
// run's last saves and before its end line; the others are saved as ever.
TEST(RunProgram, FilesNeverSavedAreNamedOnceAtTheEnd) {
  const auto never_saved = [](FakeEnv& env, const std::u16string& name) {
    return u"Файл \"" + env.Path(name) + u"\" не удалось сохранить ни разу за этот запуск!";
  };
  const std::u16string kFiles[] = {u"ups.log", u"ups.prom", u"ups.html"};
  const struct {
    const char* name;
    std::vector<std::u16string> directories;  // at a file's name
    std::vector<std::u16string> held;         // by another program all along
    std::vector<std::u16string> unreadable;   // there, and never read
    std::vector<std::u16string> named;        // in this order
  } cases[] = {
      {"all saved", {}, {}, {}, {}},
      {"a directory at the metrics file's name", {u"ups.prom"}, {}, {}, {u"ups.prom"}},
      {"the log and the page held", {}, {u"ups.html", u"ups.log"}, {}, {u"ups.log", u"ups.html"}},
      // Its history is never saved over, so no save of it is made.
      {"a log that cannot be read", {}, {}, {u"ups.log"}, {u"ups.log"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    env.ansi_utf8 = true;
    for (const auto& name : c.directories) env.directories.insert(env.Path(name));
    for (const auto& name : c.held) env.held_files.insert(env.Path(name));
    for (const auto& name : c.unreadable) {
      env.files[env.Path(name)] = "old\r\n";
      env.unreadable_files.insert(env.Path(name));
    }
    const std::map<std::u16string, std::string> before = env.files;
    env.command_line = Argv({u"beeper_off=true", u"log_file_name=ups.log",
                             u"metrics_file_name=ups.prom", u"html_file_name=ups.html"});
    RunWithoutPorts(env);

    const Args messages = ConsoleMessages(env);
    Args tail{u"UPS не найден!"};
    for (const auto& name : c.named) tail.push_back(never_saved(env, name));
    tail.push_back(u"Завершение работы ...");
    ASSERT_GE(messages.size(), tail.size());
    EXPECT_EQ(Args(messages.end() - static_cast<std::ptrdiff_t>(tail.size()), messages.end()),
              tail);
    for (const std::u16string& name : kFiles) {
      const bool stayed = std::find(c.named.begin(), c.named.end(), name) != c.named.end();
      const auto was = before.find(env.Path(name));
      const auto is = env.files.find(env.Path(name));
      const bool unchanged = is == env.files.end()
                                 ? was == before.end()
                                 : was != before.end() && was->second == is->second;
      EXPECT_EQ(unchanged, stayed) << ToUtf8(name);
    }
    if (c.named.empty() || c.named[0] != u"ups.log") {
      EXPECT_EQ(LoggedMessages(env, u"ups.log"), messages);
    }
  }
}

// The page's lock wait, made once the port is closed, and what it says
// come before the end line, which is the run's last.
TEST(RunProgram, ThePagesLockWaitComesBeforeTheEndLine) {
  FakeEnv env;
  env.ansi_utf8 = true;
  env.locks_held_elsewhere[env.Path(u"ups.html.lock")] = UINT64_MAX;
  env.command_line = Argv({u"beeper_off=true", u"html_file_name=ups.html"});
  RunWithoutPorts(env);
  const Args messages = ConsoleMessages(env);
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(Args(messages.end() - 3, messages.end()),
            (Args{u"UPS не найден!",
                  u"Страница \"" + env.Path(u"ups.html") +
                      u"\" занята другим запуском дольше 60 секунд, оставлена без изменений!",
                  u"Завершение работы ..."}));
  EXPECT_EQ(env.clock_ms, kLockWaitMs + kFinalPauseMs);
}

// power_off= says at the start what it asks, or why it asks nothing, and
// the run decides from the UPS's answer; the page shows a pending one.
TEST(RunProgram, PowerOffFromTheUpsAnswer) {
  const struct {
    const char* name;
    const char16_t* option;
    const char* bits;
    bool available;
    const char16_t* line;
    std::vector<uint32_t> scheduled;
    bool record;  // only a run that can act on the option keeps the state record
  } cases[] = {
      {"on battery",
       u"power_off=5",
       "10001000",
       true,
       u"Выключить компьютер через 5 мин. работы от батареи UPS, при разряде батареи - в течение "
       u"минуты.",
       {300},
       true},
      {"on mains",
       u"Power_Off=5",
       "00001000",
       true,
       u"Выключить компьютер через 5 мин. работы от батареи UPS, при разряде батареи - в течение "
       u"минуты.",
       {},
       true},
      {"at once on battery low",
       u"power_off=0",
       "11001000",
       true,
       u"Выключить компьютер сразу, когда батарея UPS разрядится.",
       {0},
       true},
      {"a bad value",
       u"power_off=5min",
       "10001000",
       true,
       u"Значение power_off=\"5min\" не подходит: нужно число минут от 0 до 60, выключение "
       u"компьютера не включено.",
       {},
       false},
      {"no power-off in this build",
       u"power_off=5",
       "10001000",
       false,
       u"Выключение компьютера по состоянию UPS (power_off=) есть только в Windows: здесь оно не "
       u"действует.",
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    env.power_off_available = c.available;
    FakeSerialPorts ports(env);
    AnswerLikeAUps(ports.AddDevice(u"COM3"), c.bits);
    env.command_line = Argv({u"use_port=COM3", u"beeper_off=true", u"log_file_name=ups.log",
                             u"html_file_name=ups.html", c.option});
    RunProgram(env, ports);
    const Args logged = LoggedMessages(env, u"ups.log");
    EXPECT_EQ(std::count(logged.begin(), logged.end(), c.line), 1);
    EXPECT_EQ(env.power_off_seconds, c.scheduled);
    const std::string& page = env.files.at(env.Path(u"ups.html"));
    EXPECT_EQ(page.find("Компьютер будет выключен") != std::string::npos, !c.scheduled.empty());
    EXPECT_EQ(env.files.count(env.Path(u"ups.log.state")), c.record ? 1u : 0u);
  }
}

TEST(RunProgram, EventLogOnlyWhenAsked) {
  for (const char16_t* option : {u"event_log=false", u"event_log=", u"log_file_name=ups.log"}) {
    FakeEnv env;
    env.command_line = Argv({u"beeper_off=true", option});
    RunWithoutPorts(env);
    EXPECT_EQ(env.system_event_tries, 0);
  }
}

// A log that refuses the run's events costs one line and nothing else: no
// further event is tried, and the run ends as it would.
TEST(RunProgram, RefusedEventIsSaidOnce) {
  FakeEnv env;
  env.refuse_system_events = true;
  FakeSerialPorts ports(env);
  AnswerLikeAUps(ports.AddDevice(u"COM3"), "00001001");  // two events due
  env.command_line =
      Argv({u"use_port=COM3", u"beeper_off=true", u"event_log=true", u"log_file_name=ups.log"});
  EXPECT_EQ(RunProgram(env, ports), 0);
  EXPECT_EQ(env.system_event_tries, 1);
  const Args logged = LoggedMessages(env, u"ups.log");
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(Args(logged.end() - 2, logged.end()),
            (Args{kEventRefusedLine, u"Завершение работы ..."}));
  EXPECT_EQ(std::count(logged.begin(), logged.end(), kEventRefusedLine), 1);
}

}  // namespace
}  // namespace lw
