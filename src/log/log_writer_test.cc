#include "log/log_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <memory>
#include <new>
#include <random>

#include "log/fake_log_run.h"

namespace lw {
namespace {

const std::u16string kSep(1, kPathSeparator);
const std::u16string kStamp = u"03.04.13 09:05:07:042";

struct LogFixture : ::testing::Test, FakeLogRun<> {
  Lines FileLines(const std::u16string& name) {
    return DecodeText(env, env.files.at(env.Path(name))).lines;
  }
};

TEST_F(LogFixture, LineIsStampedStrippedEchoedAndSaved) {
  files.log_file_name = u"ups.log";
  log.WriteLog(u"a\r\nb", false);
  log.WriteLog(u"\r\n\n", false);
  EXPECT_EQ(log.ActivityLog(), (Lines{kStamp + u" ab", kStamp + u" "}));
  EXPECT_EQ(FileLines(u"ups.log"), log.ActivityLog());
  console.FlushAtExit();
  EXPECT_EQ(env.output, "03.04.13 09:05:07:042 ab\r\n03.04.13 09:05:07:042 \r\n");
  EXPECT_TRUE(log.StatusReport().empty());
}

TEST_F(LogFixture, ReportGetsOneHeadingAfterEachEmptying) {
  files.info_file_name = u"ups.txt";
  env.time_separator = u'-';
  log.WriteLog(u"first", true);
  log.WriteLog(u"second", true);
  const std::u16string stamp = u"03.04.13 09-05-07-042";
  const Lines report{stamp, std::u16string(48, u'-'), u"first", u"second"};
  EXPECT_EQ(log.StatusReport(), report);
  EXPECT_EQ(env.files.at(env.Path(u"ups.txt")),
            FakeCp1251(stamp + u"\r\n" + std::u16string(48, u'-') + u"\r\nfirst\r\nsecond\r\n"));

  log.StartReport();  // a new status query; the file keeps the old report
  EXPECT_EQ(FileLines(u"ups.txt"), report);
  log.WriteLog(u"x" + std::u16string(24, u'-'), true);  // counts as a heading itself
  log.WriteLog(u"y", true);
  EXPECT_EQ(log.StatusReport(),
            (Lines{stamp, std::u16string(48, u'-'), u"x" + std::u16string(24, u'-'), u"y"}));
}

TEST_F(LogFixture, FullLogLosesItsOldestLines) {
  files.log_file_name = u"ups.log";
  Lines old;
  for (int i = 0; i < 2048; ++i) old.push_back(u"line " + std::u16string(1, u'a' + i % 26));
  old[0] = u"oldest";
  old[1] = u"second oldest";
  env.files[env.Path(u"ups.log")] = EncodeLines(env, old, FileEncoding::kAnsi);
  log.LoadActivityLog();
  EXPECT_EQ(log.ActivityLog().size(), 2049u);  // loaded whole, plus the empty line
  log.WriteLog(u"new", false);
  const Lines saved = FileLines(u"ups.log");
  ASSERT_EQ(saved.size(), 2048u);
  EXPECT_EQ(saved.front(), old[2]);
  EXPECT_EQ(saved[2045], old.back());
  EXPECT_EQ(saved[2046], u"");
  EXPECT_EQ(saved[2047], kStamp + u" new");
}

// A save writes only what changed, yet every save is the file a whole
// encoding of the log would give: while the log fills up and loses its
// oldest lines, after saves that failed, and in Ansi also while the first
// line kept begins like a mark (the file is then UTF-8 with its mark).
TEST(LogWriterSaves, EverySaveIsTheWholeEncodingAcrossTheCap) {
  for (FileEncoding encoding : {FileEncoding::kAnsi, FileEncoding::kUtf8, FileEncoding::kUtf16Le}) {
    FakeLogRun<> run;
    FakeEnv& env = run.env;
    LogWriter& log = run.log;
    run.files.log_file_name = u"ups.log";
    const std::u16string path = env.Path(u"ups.log");
    Lines old;
    for (int i = 0; i < 2040; ++i) old.push_back(u"старая " + std::u16string(1, u'a' + i % 26));
    old[3] = u"яю, в 1251 как FF FE";
    old[6] = u"юя, как FE FF";
    env.files[path] = EncodeLines(env, old, encoding);
    log.LoadActivityLog();
    bool saved_as_utf8 = false;
    for (int call = 1; call <= 20; ++call) {
      const bool held = call == 2 || call == 3 || call == 15;
      if (held) env.held_files.insert(path);
      log.WriteLog(u"новая " + std::u16string(1, u'a' + call), false);
      env.held_files.clear();
      if (held) continue;
      EXPECT_EQ(env.files.at(path), EncodeLines(env, log.ActivityLog(), encoding))
          << "encoding " << int(encoding) << ", call " << call;
      saved_as_utf8 = saved_as_utf8 || env.files.at(path).starts_with("\xEF\xBB\xBF");
    }
    EXPECT_EQ(log.ActivityLog().front(), old[13]);
    EXPECT_TRUE(saved_as_utf8 || encoding != FileEncoding::kAnsi);
  }
}

// Random sequences of what happens to a log writer — lines with and
// without the report, a report started, saves refused, a call that fails
// midway, the cap crossed, a new run that loads the file — in each encoding:
// after every save the file is exactly a whole encoding of the lines kept.
TEST(LogWriterSaves, RandomSequencesSaveWhatAWholeEncodingGives) {
  struct Run : FakeEnv {
    Run() { output_kind = OutputKind::kTerminal; }
    std::string EncodeConsole(const std::u16string& text) override {
      if (fail_echo) throw std::bad_alloc();
      return FakeEnv::EncodeConsole(text);
    }
    bool fail_echo = false;
  };
  const std::u16string texts[] = {
      u"новая", u"", u"яю", u"юя 1251", u"п»ї", u"a\r\nb", std::u16string(3000, u'ж')};
  std::mt19937 random(20261216);
  for (int sequence = 0; sequence < 40; ++sequence) {
    const auto encoding = static_cast<FileEncoding>(random() % 4);
    const bool ansi_utf8 = random() % 4 == 0;
    const size_t first_lines = std::array<size_t, 4>{0, 1, 2030, 2047}[random() % 4];
    Lines old;
    for (size_t i = 0; i < first_lines; ++i) old.push_back(texts[random() % 5]);
    auto run = std::make_unique<FakeLogRun<Run>>();
    run->env.ansi_utf8 = ansi_utf8;
    run->files.log_file_name = u"ups.log";
    run->files.info_file_name = u"ups.txt";
    const std::u16string path = run->env.Path(u"ups.log");
    if (!old.empty()) run->env.files[path] = EncodeLines(run->env, old, encoding);
    // The encoding a run keeps is the one its load found (Ansi for no file).
    auto loaded_encoding = [&] {
      return run->env.files.count(path) ? DecodeText(run->env, run->env.files.at(path)).encoding
                                        : FileEncoding::kAnsi;
    };
    FileEncoding kept = loaded_encoding();
    run->log.LoadActivityLog();
    for (int step = 0; step < 60; ++step) {
      const unsigned what = random() % 20;
      if (what == 0) {  // the next run
        std::string file = run->env.files.count(path) ? run->env.files.at(path) : "";
        run = std::make_unique<FakeLogRun<Run>>();
        run->env.ansi_utf8 = ansi_utf8;
        run->files.log_file_name = u"ups.log";
        run->files.info_file_name = u"ups.txt";
        if (!file.empty()) run->env.files[path] = file;
        kept = loaded_encoding();
        run->log.LoadActivityLog();
        continue;
      }
      if (what == 1) {
        run->log.StartReport();
        continue;
      }
      const bool held = what == 2;
      run->env.fail_echo = what == 3;
      if (held) run->env.held_files.insert(path);
      run->log.WriteLog(texts[random() % std::size(texts)], what % 2 == 0);
      run->env.held_files.clear();
      if (held || run->env.fail_echo) continue;
      // Compared as a whole: a diff of two megabyte files helps no one.
      ASSERT_TRUE(run->env.files.at(path) == EncodeLines(run->env, run->log.ActivityLog(), kept))
          << "sequence " << sequence << ", step " << step;
    }
  }
}

// An echo that runs out of memory.
class FailingEcho : public FakeEnv {
 public:
  FailingEcho() { output_kind = OutputKind::kTerminal; }
  std::string EncodeConsole(const std::u16string& text) override {
    if (fail_echo) throw std::bad_alloc();
    return FakeEnv::EncodeConsole(text);
  }
  bool fail_echo = false;
};

// A call that failed after keeping its line, before saving, leaves the file
// a line behind; the next save writes every line, even on a full log of
// equal lines, where two new lines and two lost look like one of each.
TEST(LogWriterSaves, SaveAfterACallThatFailedHoldsEveryLine) {
  FakeLogRun<FailingEcho> run;
  run.files.log_file_name = u"ups.log";
  const std::u16string path = run.env.Path(u"ups.log");
  run.env.files[path] = EncodeLines(run.env, Lines(2048, kStamp + u" a"), FileEncoding::kUtf8);
  run.log.LoadActivityLog();
  for (int call = 1; call <= 3; ++call) {
    run.env.fail_echo = call == 2;
    run.log.WriteLog(u"a", false);
  }
  EXPECT_EQ(run.env.files.at(path),
            EncodeLines(run.env, run.log.ActivityLog(), FileEncoding::kUtf8));
}

// A large file is read from its end; the first save is the same as after
// reading it whole.
TEST_F(LogFixture, LargeFileGivesTheSameSaveAsAWholeLoad) {
  files.log_file_name = u"ups.log";
  Lines old;
  for (int i = 0; i < 60000; ++i)
    old.push_back(u"старая строка номер " + std::u16string(5, u'0' + i % 10));
  old.back() = u"the last old line";
  const std::string bytes = EncodeLines(env, old, FileEncoding::kUtf16Le);
  ASSERT_GT(bytes.size(), 2 * LogWriter::kFirstTailPiece);
  env.files[env.Path(u"ups.log")] = bytes;
  log.LoadActivityLog();
  log.WriteLog(u"new", false);

  Lines expected(old.end() - 2046, old.end());
  expected.push_back(u"");
  expected.push_back(kStamp + u" new");
  EXPECT_EQ(env.files.at(env.Path(u"ups.log")), EncodeLines(env, expected, FileEncoding::kUtf16Le));
}

TEST_F(LogFixture, SecondRunAppendsAfterOneEmptyLineInTheFilesEncoding) {
  files.log_file_name = u"ups.log";
  env.files[env.Path(u"ups.log")] =
      std::string("\xFE\xFF\0a\0\r\0\n\0b", 10);  // no end on the last line
  log.LoadActivityLog();
  log.WriteLog(u"c", false);
  EXPECT_EQ(env.files.at(env.Path(u"ups.log")),
            std::string("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n\0\r\0\n", 18) +
                EncodeLines(env, {kStamp + u" c"}, FileEncoding::kUtf16Be).substr(2));
}

TEST_F(LogFixture, NothingToLoad) {
  files.log_file_name = u"ups.log";
  env.files[env.Path(u"ups.log")] = "";
  log.LoadActivityLog();
  EXPECT_TRUE(log.ActivityLog().empty());
  files.log_file_name = u"";  // the path is then the directory itself
  log.LoadActivityLog();
  EXPECT_TRUE(log.ActivityLog().empty());
}

// Each file takes what it can, whatever became of the other file or of the
// console echo.
TEST_F(LogFixture, EachStepRunsWhateverBecameOfTheOthers) {
  const struct {
    const char* name;
    bool log_held, report_held, echo_refused;
  } cases[] = {
      {"log held", true, false, false},
      {"report held", false, true, false},
      {"echo refused", false, false, true},
      {"all refused", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLogRun<> run;
    FakeEnv& env = run.env;
    LogFiles& files = run.files;
    LogWriter& log = run.log;
    files.log_file_name = u"ups.log";
    files.info_file_name = u"ups.txt";
    env.output_kind = OutputKind::kTerminal;
    env.refuse_output = c.echo_refused;
    if (c.log_held) env.held_files.insert(env.Path(u"ups.log"));
    if (c.report_held) env.held_files.insert(env.Path(u"ups.txt"));
    log.WriteLog(u"a", true);
    log.WriteLog(u"b", false);

    const Lines report{kStamp, std::u16string(48, u'-'), u"a"};
    EXPECT_EQ(log.ActivityLog(), (Lines{kStamp + u" a", kStamp + u" b"}));
    EXPECT_EQ(log.StatusReport(), report);
    EXPECT_EQ(env.files.count(env.Path(u"ups.log")), c.log_held ? 0u : 1u);
    if (!c.log_held) {
      EXPECT_EQ(DecodeText(env, env.files.at(env.Path(u"ups.log"))).lines, log.ActivityLog());
    }
    EXPECT_EQ(env.files.count(env.Path(u"ups.txt")), c.report_held ? 0u : 1u);
    if (!c.report_held) {
      EXPECT_EQ(DecodeText(env, env.files.at(env.Path(u"ups.txt"))).lines, report);
    }
    EXPECT_EQ(env.output.empty(), c.echo_refused);

    env.held_files.clear();  // the next save brings the file up to date
    log.WriteLog(u"c", false);
    EXPECT_EQ(DecodeText(env, env.files.at(env.Path(u"ups.log"))).lines,
              (Lines{kStamp + u" a", kStamp + u" b", kStamp + u" c"}));
  }
}

TEST_F(LogFixture, TempDirChainIsMadeButNotTheFileNamesDirectory) {
  files.temp_dir = u"logs" + kSep + u"daily" + kSep;
  files.log_file_name = u"ups.log";
  files.info_file_name = u"ups.txt";
  log.WriteLog(u"a", true);
  EXPECT_TRUE(env.directories.count(env.Path(u"logs")));
  EXPECT_TRUE(env.directories.count(env.Path(u"logs" + kSep + u"daily")));
  EXPECT_TRUE(env.files.count(env.Path(files.temp_dir + u"ups.log")));
  EXPECT_TRUE(env.files.count(env.Path(files.temp_dir + u"ups.txt")));

  FakeLogRun<> other;
  other.files.log_file_name = u"sub" + kSep + u"x.log";
  other.files.info_file_name = u"ups.txt";
  other.log.WriteLog(u"a", true);
  EXPECT_FALSE(other.env.directories.count(other.env.Path(u"sub")));
  // The log cannot be saved there; the report still is.
  EXPECT_EQ(other.env.files.size(), 1u);
  EXPECT_EQ(other.log.StatusReport().back(), u"a");
  EXPECT_TRUE(other.env.files.count(other.env.Path(u"ups.txt")));
}

TEST_F(LogFixture, FirstMissingDirectoryStopsTheChain) {
  files.temp_dir = u"a" + kSep + u"b" + kSep;
  files.log_file_name = u"ups.log";
  env.unwritable_dirs.insert(env.Path(u"a"));
  log.WriteLog(u"x", false);
  EXPECT_TRUE(env.directories.count(env.Path(u"a")));
  EXPECT_FALSE(env.directories.count(env.Path(u"a" + kSep + u"b")));
  EXPECT_TRUE(env.files.empty());
}

// History that could not be read at start is not saved over: once the file
// can be read, it comes first, as after a good load.
TEST_F(LogFixture, UnreadHistoryIsNotOverwritten) {
  files.log_file_name = u"ups.log";
  const std::u16string path = env.Path(u"ups.log");
  env.files[path] = "old\r\n";
  env.held_files.insert(path);
  log.LoadActivityLog();
  EXPECT_TRUE(log.ActivityLog().empty());
  log.WriteLog(u"a", false);
  EXPECT_EQ(env.files.at(path), "old\r\n");
  env.held_files.clear();
  log.WriteLog(u"b", false);
  EXPECT_EQ(FileLines(u"ups.log"), (Lines{u"old", u"", kStamp + u" a", kStamp + u" b"}));
}

// Loading keeps no more than the file's last kMaxLoadBytes, whatever its
// shape: only the lines wholly inside them, or else the end of one long
// line.
TEST_F(LogFixture, LoadIsBoundedByBytes) {
  files.log_file_name = u"ups.log";
  const std::u16string path = env.Path(u"ups.log");
  const size_t line_bytes = 5000 + 2;  // 2048 of them exceed the bound
  Lines old;
  for (int i = 0; i < 3000; ++i) old.push_back(std::u16string(5000, u'a' + i % 26));
  env.files[path] = EncodeLines(env, old, FileEncoding::kAnsi);
  log.LoadActivityLog();
  const size_t first_kept =
      (old.size() * line_bytes - LogWriter::kMaxLoadBytes + line_bytes - 1) / line_bytes;
  Lines expected(old.begin() + static_cast<std::ptrdiff_t>(first_kept), old.end());
  expected.emplace_back();
  EXPECT_EQ(log.ActivityLog().size(), expected.size());
  EXPECT_TRUE(log.ActivityLog() == expected);

  LogWriter again(env, files, console);
  env.files[path] = "\xEF\xBB\xBF" + std::string(20 << 20, 'x');  // one line, no line end
  again.LoadActivityLog();
  ASSERT_EQ(again.ActivityLog().size(), 2u);
  EXPECT_EQ(again.ActivityLog()[0], std::u16string(LogWriter::kMaxLoadBytes, u'x'));
  again.WriteLog(u"new", false);
  EXPECT_EQ(env.files.at(path).size(), 3 + LogWriter::kMaxLoadBytes + 2 + 2 + kStamp.size() + 6);
}

// A load that fails in any way, running out of memory included, leaves the
// file's history in place until it can be read.
class FailingFirstRead : public FakeEnv {
 public:
  std::optional<FileEnds> ReadFileEnds(const std::u16string& path, size_t head,
                                       uint64_t tail) override {
    if (reads++ == 0) throw std::bad_alloc();
    return FakeEnv::ReadFileEnds(path, head, tail);
  }
  int reads = 0;
};

TEST(LogWriterLoad, FailedLoadKeepsTheHistory) {
  FakeLogRun<FailingFirstRead> run;
  run.files.log_file_name = u"ups.log";
  run.env.files[run.env.Path(u"ups.log")] = "old\r\n";
  run.log.LoadActivityLog();
  EXPECT_TRUE(run.log.ActivityLog().empty());
  run.log.WriteLog(u"a", false);
  EXPECT_EQ(DecodeText(run.env, run.env.files.at(run.env.Path(u"ups.log"))).lines,
            (Lines{u"old", u"", kStamp + u" a"}));
}

// Another run holds the log: wait for it on the clock, up to 60 s.
TEST_F(LogFixture, LockWaitsForAnotherRunUpToAMinute) {
  files.temp_dir = u"logs" + kSep;
  files.log_file_name = u"ups.log";
  const std::u16string lock_file = env.Path(u"logs" + kSep + u"ups.log.lock");
  using Outcome = LogWriter::LockOutcome;
  const struct {
    uint64_t held_until;
    bool taken;
    uint64_t waited;
  } cases[] = {
      {0, true, 0},
      {5000, true, 5000},
      {kLockWaitMs, true, kLockWaitMs},  // free at the last try
      {kLockWaitMs + 1, false, kLockWaitMs},
      {UINT64_MAX, false, kLockWaitMs},
  };
  for (const auto& c : cases) {
    FakeEnv env2;
    Console console2(env2);
    env2.locks_held_elsewhere[lock_file] = c.held_until;
    {
      LogWriter writer(env2, files, console2);
      EXPECT_EQ(writer.LockActivityLog(), c.taken ? Outcome::kHeld : Outcome::kBusy)
          << c.held_until;
      EXPECT_EQ(env2.clock_ms, c.waited) << c.held_until;
      EXPECT_EQ(env2.locks_held.count(lock_file), c.taken ? 1u : 0u) << c.held_until;
      EXPECT_TRUE(env2.directories.count(env2.Path(u"logs")));  // made for the lock file
    }
    EXPECT_TRUE(env2.locks_held.empty());  // let go with the writer
  }
}

TEST_F(LogFixture, NoLockToBeHadMeansNoWait) {
  files.log_file_name = u"sub" + kSep + u"x.log";  // no directory "sub"
  EXPECT_EQ(log.LockActivityLog(), LogWriter::LockOutcome::kUnavailable);
  EXPECT_EQ(env.lock_tries, 1);
  EXPECT_EQ(env.clock_ms, 0u);
  files.log_file_name = u"";
  EXPECT_EQ(log.LockActivityLog(), LogWriter::LockOutcome::kHeld);
  EXPECT_EQ(env.lock_tries, 1);
}

}  // namespace
}  // namespace lw
