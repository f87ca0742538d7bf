#include "outputs/status_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "outputs/fake_outputs_run.h"
#include "outputs/page_ownership.h"
#include "outputs/status_page_html.h"
#include "platform/text.h"
#include "ups/ups_dialogue.h"

namespace lw {
namespace {

const std::u16string kNotOurs = u"\" не является страницей linewatcher, оставлен без изменений!";
const std::u16string kNewer =
    u"\" записан более новой версией linewatcher, оставлен без изменений!";
const std::u16string kNotReadWhole = u"\" не прочитана целиком, оставлена без изменений!";
const std::u16string kLockBusy =
    u"\" занята другим запуском дольше 60 секунд, оставлена без изменений!";
const std::u16string kTrimmed =
    u"\" не уместилась в 4 МиБ, из её истории убраны самые старые записи!";

// `page` grown to `size` bytes by blanks before its end.
std::string Padded(std::string page, size_t size) {
  return page.insert(page.find("</body>"), size - page.size(), ' ');
}

struct StatusPageTest : ::testing::Test, FakeOutputsRun<> {
  FakeSerialLine& line = ports.AddDevice(u"COM3");
  std::vector<std::pair<std::string, uint64_t>> commands;  // each with the clock when sent

  StatusPageTest() { settings.html_file_name = u"ups.html"; }

  std::u16string PagePath() { return env.Path(u"ups.html"); }
  const std::string& PageFile() { return env.files.at(PagePath()); }
  std::vector<HistoryEntry> History() { return ReadHistoryBlock(PageFile()); }

  // One work run five minutes after the last, as the program makes it:
  // a status and a page of its own, the dialogue when a UPS is there, the
  // save at the end.
  void Run(std::optional<std::string> bits) {
    env.unix_seconds += 300;
    RunOutputs run_outputs{env, files, log, settings};
    RunStatus run_status{env, run_outputs};
    UpsContext run{env, ports, log, run_status, {}};
    run.request.beeper_off = true;
    if (bits) {
      AnswerLikeAUps(line, *bits);
      auto ups = line.on_write;
      line.on_write = [this, ups](FakeSerialLine& l, const std::string& command, uint64_t now) {
        commands.emplace_back(command, now);
        ups(l, command, now);
      };
      GetUpsStatus(run, u"COM3");
    }
    run_outputs.RunEnded({run_status.last(), {}, false});
  }
  // How often the log tells of this page, with the message's end `what`.
  size_t Told(const std::u16string& what) {
    const auto messages = Messages();
    return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [&](const auto& m) {
      return m == u"Файл \"" + PagePath() + what || m == u"Страница \"" + PagePath() + what;
    }));
  }
  size_t ToldAnything() {
    size_t n = 0;
    for (const std::u16string& what : {kNotOurs, kNewer, kNotReadWhole, kLockBusy, kTrimmed})
      n += Told(what);
    return n;
  }
};

TEST_F(StatusPageTest, EachRunAddsOneEntryThatItsLaterSavesReplace) {
  Run("00001001");  // on mains; the beeper goes off, so two replies and the end
  Run("10001001");  // on battery
  Run(std::nullopt);
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].reply.substr(38, 8), u"00001000");  // the run's last status
  EXPECT_EQ(StateOf(history[1]), UpsState::kOnBattery);
  EXPECT_EQ(history[2], (HistoryEntry{env.unix_seconds, {}, {}}));
  EXPECT_NE(PageFile().find("<h1>UPS не отвечает</h1>"), std::string::npos);
  EXPECT_EQ(ToldAnything(), 0u);
}

// The page alone grants its readers; the other files a run saves do not.
TEST_F(StatusPageTest, ThePageGrantsItsReadersAndNothingElseDoes) {
  settings.metrics_file_name = u"ups.prom";
  settings.html_readers = u"S-1-5-32-545";
  Run("00001000");  // the metrics file too
  ASSERT_TRUE(env.files.count(env.Path(u"ups.prom")));
  EXPECT_EQ(env.readers, (std::map<std::u16string, std::u16string>{{PagePath(), u"S-1-5-32-545"}}));
  settings.html_readers.clear();
  Run("00001000");
  EXPECT_TRUE(env.readers.empty());
}

// Without a name the page is neither read, locked nor saved.
TEST_F(StatusPageTest, NoNameNoPage) {
  settings.html_file_name.clear();
  env.expected_paths.emplace();
  Run("00001001");
  EXPECT_EQ(env.files.count(PagePath()), 0u);
  EXPECT_EQ(env.unexpected, std::vector<std::u16string>{});
}

// A full page keeps its number of entries: this run's comes in, the
// oldest goes, counted in the block as the page holds it. (A run without a
// UPS saves once: no later save of its own reads the page back.)
TEST_F(StatusPageTest, AFullWeekLosesItsOldestRun) {
  std::vector<HistoryEntry> week;
  for (int64_t i = 0; i < 2016; ++i) week.push_back({env.unix_seconds - 300 * (2015 - i), {}, {}});
  env.files[PagePath()] =
      StatusPageHtml(week, env.unix_seconds, [this](int64_t t) { return env.LocalTimeAt(t); });
  Run(std::nullopt);
  const std::string& page = PageFile();
  const size_t block = page.find('\n', page.find(kHistoryBlockStart)) + 1;
  const std::string lines = page.substr(block, page.find("-->", block) - block);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2016);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), std::to_string(week[1].unix_seconds));
  EXPECT_EQ(History().back().unix_seconds, env.unix_seconds);
}

// A run whose clock is behind the page's newest entry keeps every entry,
// adds its own last with the time its clock gives, and says so once in
// the log and on the page.
TEST_F(StatusPageTest, AClockBehindKeepsTheHistoryAndSaysSo) {
  const int64_t week_end = 1797000000;  // 2026-12-10
  std::vector<HistoryEntry> week;
  for (int64_t i = 0; i < 2016; ++i) week.push_back({week_end - 300 * (2015 - i), {}, {}});
  const auto local_time = [this](int64_t t) { return env.LocalTimeAt(t); };
  const struct {
    const char* what;
    int64_t clock;  // of the run, before it adds its five minutes
    bool behind;
  } cases[] = {
      {"two days behind", week_end - 2 * 86400, true},
      {"reset to 2020-01-01", 1577836800 - 300, true},
      {"the page's newest entry a moment ahead", week_end - 300 - kClockSlackSeconds, false},
      {"right", week_end, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.files[PagePath()] = StatusPageHtml(week, week_end, local_time);
    env.unix_seconds = c.clock;
    Run("00001001");  // three saves
    const std::vector<HistoryEntry> history = History();
    ASSERT_EQ(history.size(), 2016u);
    EXPECT_TRUE(std::equal(history.begin(), history.end() - 1, week.begin() + 1));
    EXPECT_EQ(history.back().unix_seconds, env.unix_seconds);
    EXPECT_TRUE(history.back().answered());
    const std::u16string told = u"Часы компьютера, похоже, отстают: последняя запись страницы \"" +
                                PagePath() + u"\" от " + FromUtf8(DateTime(local_time, week_end)) +
                                u", сейчас " + FromUtf8(DateTime(local_time, env.unix_seconds)) +
                                u".";
    const auto messages = Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), told), c.behind ? 1 : 0);
    EXPECT_EQ(PageFile().find("<p class=\"clock\">Часы компьютера, похоже, отстают: последняя "
                              "запись от " +
                              DateTime(local_time, week_end) + "</p>") != std::string::npos,
              c.behind);
  }
}

TEST_F(StatusPageTest, APageLeftAloneIsToldOnce) {
  Run("00001001");
  const std::string ours = PageFile();
  auto with_format = [&ours](const std::string& format) {
    std::string page = ours;
    const size_t at = page.find(kHistoryBlockStart) + std::string(kHistoryBlockStart).size();
    return page.replace(at, 1, format);
  };
  const std::string large = Padded(ours, StatusPage::kMaxPageBytes + 1);
  const struct {
    const char* what;
    std::string content;
    std::u16string told;
    std::set<std::u16string>* fault;
  } cases[] = {
      {"not ours", "<html><head><title>mine</title></head></html>", kNotOurs, nullptr},
      {"one letter", "x", kNotOurs, nullptr},
      {"large and not ours", std::string(StatusPage::kMaxPageBytes + 1, 'x'), kNotOurs, nullptr},
      {"a newer format", with_format("2"), kNewer, nullptr},
      {"a format far newer", with_format("10 and more"), kNewer, nullptr},
      {"held by another program", ours, kNotReadWhole, &env.held_files},
      {"a read that fails", ours, kNotReadWhole, &env.unreadable_files},
      {"larger than it may be", large, kNotReadWhole, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.files[PagePath()] = c.content;
    if (c.fault) c.fault->insert(PagePath());
    const size_t told = Told(c.told);
    const size_t told_anything = ToldAnything();
    Run("10001001");  // two accepted replies and the end: three saves
    if (c.fault) c.fault->clear();
    EXPECT_EQ(PageFile(), c.content);
    EXPECT_EQ(Told(c.told), told + 1);
    EXPECT_EQ(ToldAnything(), told_anything + 1);
  }
}

// The bound itself is still read whole; one byte more is not.
TEST_F(StatusPageTest, APageIsReadWholeUpToItsBound) {
  Run("00001001");
  const std::string ours = PageFile();
  const struct {
    uint64_t size;
    bool read;
  } cases[] = {{StatusPage::kMaxPageBytes, true}, {StatusPage::kMaxPageBytes + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string page = Padded(ours, c.size);
    env.files[PagePath()] = page;
    Run("00001001");
    if (c.read) {
      EXPECT_EQ(History().size(), 2u);
      EXPECT_LT(PageFile().size(), ours.size() + 1000);
    } else {
      EXPECT_EQ(PageFile(), page);
    }
    EXPECT_EQ(Told(kNotReadWhole), c.read ? 0u : 1u);
  }
}

// A page that would outgrow its bound loses the older half of its history,
// and the log says so once in the run, however many of its saves trim.
TEST_F(StatusPageTest, APageThatOutgrowsItsBoundLosesItsOlderHistoryOnceTold) {
  const uint64_t bound = 1 << 20;
  const std::u16string trimmed =
      u"\" не уместилась в 1 МиБ, из её истории убраны самые старые записи!";
  // Long port names make a week of runs fill most of the bound in the
  // block alone; the page's charts and tables take it over.
  const std::u16string reply = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r";
  std::vector<HistoryEntry> week;
  for (int64_t i = 0; i < 2016; ++i)
    week.push_back(
        {env.unix_seconds - 300 * (2016 - i), u"COM" + std::u16string(400, u'9'), reply});
  const std::string crowded =
      std::string("<head>") + kGeneratorMeta + "\"></head>\n" + HistoryBlock(week);
  ASSERT_LE(crowded.size(), bound);
  const struct {
    const char* what;
    bool saves_fail;
  } cases[] = {{"saved", false}, {"every save fails", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.files[PagePath()] = crowded;
    if (c.saves_fail) env.unsavable_files.insert(PagePath());
    const size_t told = Told(trimmed);
    // A run's three saves: two accepted replies and the end.
    env.unix_seconds += 300;
    const AcceptedStatus status{env.unix_seconds, u"COM3", reply};
    StatusPage page{env, files, settings.html_file_name, settings.html_readers, log, bound};
    page.StatusAccepted(status);
    page.StatusAccepted(status);
    page.RunEnded(status);
    env.unsavable_files.clear();
    EXPECT_EQ(Told(trimmed), told + 1);
    EXPECT_EQ(ToldAnything(), 0u);
    if (c.saves_fail) {
      EXPECT_EQ(PageFile(), crowded);
      continue;
    }
    const std::vector<HistoryEntry> history = History();
    ASSERT_EQ(history.size(), 1008u);
    EXPECT_TRUE(std::equal(history.begin(), history.end() - 1, week.end() - 1007));
    EXPECT_EQ(history.back(), status);
    EXPECT_LE(PageFile().size(), bound);
  }
}

TEST_F(StatusPageTest, AnEmptyOrDamagedPageOfOursIsWrittenAnew) {
  env.files[PagePath()] = "";
  Run("00001001");
  ASSERT_EQ(History().size(), 1u);
  Run("00001001");
  // Cut inside the second entry: the first is kept, and this run's added.
  const std::string page = PageFile();
  const size_t entries = page.find('\n', page.find(kHistoryBlockStart)) + 1;
  env.files[PagePath()] = page.substr(0, page.find('\n', entries) + 1 + 20);
  const int64_t first = History().front().unix_seconds;
  Run(std::nullopt);
  const std::vector<HistoryEntry> history = History();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].unix_seconds, first);
  EXPECT_FALSE(history[1].answered());
  EXPECT_EQ(ToldAnything(), 0u);
}

// Without the run's lock the page takes its own, and waits for it only
// once the port is closed: never between the UPS's commands.
TEST_F(StatusPageTest, ThePagesOwnLockIsWaitedForOnlyAfterTheDialogue) {
  const struct {
    const char* what;
    uint64_t held_for;  // ms from the run's start
    bool saved;
  } cases[] = {
      {"free", 0, true},
      {"held for 5 s", 5000, true},
      {"held for good", UINT64_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.files.erase(PagePath());
    commands.clear();
    const uint64_t start = env.clock_ms;
    env.locks_held_elsewhere[PagePath() + u".lock"] =
        c.held_for == UINT64_MAX ? UINT64_MAX : start + c.held_for;
    Run("00001001");
    ASSERT_EQ(commands.size(), 3u);  // Q1, Q, Q1
    EXPECT_LT(commands.back().second - commands.front().second, 1000u);
    EXPECT_EQ(env.files.count(PagePath()), c.saved ? 1u : 0u);
    if (c.saved) {
      EXPECT_EQ(History().back().reply.substr(38, 8), u"00001000");  // the run's last status
    }
    EXPECT_GE(env.clock_ms - start, std::min<uint64_t>(c.held_for, kLockWaitMs));
    EXPECT_LT(env.clock_ms - start, kLockWaitMs + 1000);  // one wait at most
    EXPECT_EQ(Told(kLockBusy), c.saved ? 0u : 1u);
    EXPECT_TRUE(env.locks_held.empty());
  }
}

TEST_F(StatusPageTest, TheRunsLockServesWhenTheLogWriterHoldsIt) {
  files.log_file_name = u"ups.log";
  ASSERT_EQ(log.LockActivityLog(), LogWriter::LockOutcome::kHeld);
  env.locks_held_elsewhere[PagePath() + u".lock"] = UINT64_MAX;
  const int tries = env.lock_tries;
  Run("00001001");
  EXPECT_EQ(History().size(), 1u);
  EXPECT_EQ(env.lock_tries, tries);
}

// A log whose lock this run could not have leaves the page to its own.
TEST_F(StatusPageTest, WithoutTheRunsLockThePageTakesItsOwn) {
  const struct {
    const char* what;
    bool lock_file_is_a_directory;
    LogWriter::LockOutcome outcome;
  } cases[] = {
      {"held by another run", false, LogWriter::LockOutcome::kBusy},
      {"no lock to be had", true, LogWriter::LockOutcome::kUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOutputsRun<> run;
    run.files.log_file_name = u"ups.log";
    run.settings.html_file_name = u"ups.html";
    const std::u16string page = run.env.Path(u"ups.html");
    if (c.lock_file_is_a_directory)
      run.env.directories.insert(run.env.Path(u"ups.log.lock"));
    else
      run.env.locks_held_elsewhere[run.env.Path(u"ups.log.lock")] = UINT64_MAX;
    ASSERT_EQ(run.log.LockActivityLog(), c.outcome);
    run.env.locks_held_elsewhere[page + u".lock"] = UINT64_MAX;
    AnswerLikeAUps(run.ports.AddDevice(u"COM3"));
    GetUpsStatus(run.context, u"COM3");
    run.EndRun();
    EXPECT_EQ(run.env.files.count(page), 0u);
    const auto messages = run.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), u"Страница \"" + page + kLockBusy), 1);
  }
}

TEST_F(StatusPageTest, GoesInTempDir) {
  files.temp_dir = std::u16string(u"logs") + kPathSeparator;
  env.directories.insert(env.Path(u"logs"));
  Run("00001001");
  EXPECT_EQ(ReadHistoryBlock(env.files.at(env.Path(files.temp_dir + u"ups.html"))).size(), 1u);
}

}  // namespace
}  // namespace lw
