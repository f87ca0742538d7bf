#include "ups/status_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ups/fake_ups_run.h"
#include "ups/status_page_html.h"
#include "ups/ups_dialogue.h"

namespace lw {
namespace {

const std::u16string kNotOurs = u"\" не является страницей linewatcher, оставлен без изменений!";

struct StatusPageTest : ::testing::Test, FakeUpsRun {
  FakeSerialLine& line = ports.AddDevice(u"COM3");

  StatusPageTest() {
    files.html_file_name = u"ups.html";
    context.request.beeper_off = true;
  }

  std::u16string PagePath() { return env.Path(u"ups.html"); }
  const std::string& PageFile() { return env.files.at(PagePath()); }
  std::vector<HistoryEntry> History() { return ReadHistoryBlock(PageFile()); }

  // One work run five minutes after the last, as the program makes it:
  // a page of its own, the dialogue when a UPS is there, the save at the end.
  void Run(std::optional<std::string> bits) {
    env.unix_seconds += 300;
    StatusPage run_page{env, files, log};
    UpsContext run{env, ports, log, metrics, run_page, {}};
    run.request.beeper_off = true;
    if (bits) {
      AnswerLikeAUps(line, *bits);
      GetUpsStatus(run, u"COM3");
    }
    run_page.Write();
  }
  size_t NotOursLines() {
    const auto messages = Messages();
    return static_cast<size_t>(std::count(messages.begin(), messages.end(),
                                           u"Файл \"" + PagePath() + kNotOurs));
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
  EXPECT_EQ(NotOursLines(), 0u);
}

TEST_F(StatusPageTest, NoNameNoPage) {
  files.html_file_name.clear();
  Run("00001001");
  EXPECT_EQ(env.files.count(PagePath()), 0u);
}

TEST_F(StatusPageTest, AFileThatIsNotOursIsLeftAndToldOnce) {
  for (const std::string& foreign :
       {std::string("<html><head><title>mine</title></head></html>"), std::string("x"),
        std::string(StatusPage::kMaxPageBytes + 1, 'x')}) {
    env.files[PagePath()] = foreign;
    const size_t before = NotOursLines();
    Run("00001001");
    EXPECT_EQ(PageFile(), foreign);
    EXPECT_EQ(NotOursLines(), before + 1);
  }
}

TEST_F(StatusPageTest, APageOfOursThatCannotBeReadWholeIsLeftAsItWas) {
  Run("00001001");
  const std::string page = PageFile();
  std::string large = page;
  large.insert(large.find("</body>"), std::string(StatusPage::kMaxPageBytes, ' '));
  const struct {
    const char* what;
    std::string content;
    std::set<std::u16string>* fault;
  } cases[] = {
      {"held by another program", page, &env.held_files},
      {"a read that fails", page, &env.unreadable_files},
      {"larger than it may be", large, nullptr},
  };
  for (const auto& c : cases) {
    env.files[PagePath()] = c.content;
    if (c.fault) c.fault->insert(PagePath());
    Run("10001001");
    if (c.fault) c.fault->clear();
    EXPECT_EQ(PageFile(), c.content) << c.what;
  }
  EXPECT_EQ(NotOursLines(), 0u);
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
}

TEST_F(StatusPageTest, WithoutALogThePageHasALockOfItsOwn) {
  env.locks_held_elsewhere[PagePath() + u".lock"] = 5000;
  Run("00001001");
  EXPECT_GE(env.clock_ms, 5000u);  // waited for it
  EXPECT_EQ(History().size(), 1u);
  EXPECT_TRUE(env.locks_held.empty());

  // Held for good: one wait of a minute, then the run's saves are skipped.
  env.locks_held_elsewhere[PagePath() + u".lock"] = UINT64_MAX;
  const std::string page = PageFile();
  const uint64_t start = env.clock_ms;
  Run("00001001");
  EXPECT_EQ(PageFile(), page);
  EXPECT_GE(env.clock_ms - start, LogWriter::kLockWaitMs);
  EXPECT_LT(env.clock_ms - start, 2 * LogWriter::kLockWaitMs);
}

TEST_F(StatusPageTest, WithALogTheRunLockServes) {
  files.log_file_name = u"ups.log";
  env.locks_held_elsewhere[PagePath() + u".lock"] = UINT64_MAX;
  Run("00001001");
  EXPECT_EQ(History().size(), 1u);
  EXPECT_EQ(env.lock_tries, 0);
}

TEST_F(StatusPageTest, GoesInTempDir) {
  files.temp_dir = std::u16string(u"logs") + kPathSeparator;
  env.directories.insert(env.Path(u"logs"));
  Run("00001001");
  EXPECT_EQ(ReadHistoryBlock(env.files.at(env.Path(files.temp_dir + u"ups.html"))).size(), 1u);
}

}  // namespace
}  // namespace lw
