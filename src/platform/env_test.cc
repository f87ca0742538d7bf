// The real Env on real files in a scratch directory.
#include "platform/env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "platform/handle_win32.h"
#endif

#include "platform/scratch_dir.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Another process's hold on a file: no sharing. (On POSIX no one's hold on
// a file stops its load or save: files_posix_test.cc.)
struct Holder {
  explicit Holder(const std::u16string& path)
      : handle(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ScopedHandle handle;
};
#endif

TEST_F(ScratchDir, ReplaceFileWritesExactBytesAndLeavesNoTemporary) {
  const std::string bytes("\xEF\xBB\xBF\0a\r\n", 6);
  ASSERT_TRUE(env_.ReplaceFileContent(Path("ups.log"), bytes));
  EXPECT_EQ(Read("ups.log"), bytes);
  ASSERT_TRUE(env_.ReplaceFileContent(Path("ups.log"), "b"));
  EXPECT_EQ(Read("ups.log"), "b");
  EXPECT_EQ(Entries(), std::vector<std::string>{"ups.log"});
  const auto ends = env_.ReadFileEnds(Path("ups.log"), 3, 100);
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->size, 1u);
  EXPECT_EQ(ends->head + "|" + ends->tail, "b|b");
}

TEST_F(ScratchDir, FailedReplaceKeepsTheOldFileWhole) {
  Write("ups.log", "old\r\n");
#ifdef _WIN32
  {
    Holder holder(Path("ups.log"));
    EXPECT_FALSE(env_.ReplaceFileContent(Path("ups.log"), "new"));
    EXPECT_FALSE(env_.ReadFileEnds(Path("ups.log"), 3, 100).has_value());
  }
#endif
  EXPECT_EQ(Read("ups.log"), "old\r\n");
  EXPECT_EQ(Entries(), std::vector<std::string>{"ups.log"});

  fs::create_directory(dir_ / "ups.log.tmp");  // the temporary cannot be made
  EXPECT_FALSE(env_.ReplaceFileContent(Path("ups.log"), "new"));
  EXPECT_EQ(Read("ups.log"), "old\r\n");
  fs::remove(dir_ / "ups.log.tmp");

  fs::create_directory(dir_ / "dir");
  EXPECT_FALSE(env_.ReplaceFileContent(Path("dir"), "new"));
  EXPECT_FALSE(env_.ReplaceFileContent(Path("missing/x.log"), "new"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dir", "ups.log"}));
}

TEST_F(ScratchDir, EntriesAndDirectories) {
  Write("five", "12345");
  fs::create_directory(dir_ / "dir");
  EXPECT_EQ(env_.FindEntrySize(Path("five")), std::optional<int64_t>(5));
  EXPECT_EQ(env_.FindEntrySize(Path("dir")), std::optional<int64_t>(0));
  EXPECT_FALSE(env_.FindEntrySize(Path("none")).has_value());
  EXPECT_TRUE(env_.IsDirectory(Path("dir")));
  EXPECT_FALSE(env_.IsDirectory(Path("five")));
  EXPECT_TRUE(env_.MakeDirectory(Path("new")));
  EXPECT_FALSE(env_.MakeDirectory(Path("new")));
  EXPECT_FALSE(env_.MakeDirectory(Path("a/b")));
  EXPECT_FALSE(env_.ReadFileEnds(Path("none"), 3, 100).has_value());
  const auto ends = env_.ReadFileEnds(Path("five"), 2, 3);
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->size, 5u);
  EXPECT_EQ(ends->head + "|" + ends->tail, "12|345");
}

// One holder at a time, in this process as from another; the lock file
// stays; where it cannot be made there is no lock and no wait.
TEST_F(ScratchDir, LockFileHasOneHolder) {
  {
    const LockAttempt first = env_.TryLockFile(Path("ups.log"));
    ASSERT_EQ(first.state, LockAttempt::kTaken);
    EXPECT_EQ(env_.TryLockFile(Path("ups.log")).state, LockAttempt::kBusy);
  }
  EXPECT_EQ(env_.TryLockFile(Path("ups.log")).state, LockAttempt::kTaken);
  EXPECT_EQ(Entries(), std::vector<std::string>{"ups.log.lock"});
  EXPECT_EQ(env_.TryLockFile(Path("missing/x.log")).state, LockAttempt::kUnavailable);
}

TEST(SystemEnv, ProgramDirectoryEndsWithItsSeparator) {
  const std::u16string dir = SystemEnv().ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), kPathSeparator);
  EXPECT_TRUE(SystemEnv().IsDirectory(dir.substr(0, dir.size() - 1)));
}

TEST(SystemEnv, UnixSecondsCountFrom1970Utc) {
  const auto before = std::chrono::system_clock::now();
  const int64_t seconds = SystemEnv().UnixSeconds();
  const auto after = std::chrono::system_clock::now();
  using std::chrono::duration_cast;
  EXPECT_GE(seconds, duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
  EXPECT_LE(seconds, duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());
}

TEST(SystemEnv, LocalTimeOfAUnixTimeIsTheClockOfThatMoment) {
  Env& env = SystemEnv();
  // Read within one second of the clock: then both name the same second.
  for (;;) {
    const int64_t before = env.UnixSeconds();
    const LocalTime now = env.Now();
    if (env.UnixSeconds() != before) continue;
    const LocalTime at = env.LocalTimeAt(before);
    EXPECT_EQ(
        std::vector<int>(
            {at.year, at.month, at.day, at.hour, at.minute, at.second, at.millisecond}),
        std::vector<int>({now.year, now.month, now.day, now.hour, now.minute, now.second, 0}));
    break;
  }
}

TEST(SystemEnv, ErrorTextIsTrimmed) {
  const std::u16string text = SystemErrorText(SystemEnv(), 2);  // no such file
  ASSERT_FALSE(text.empty());
  EXPECT_GT(text.back(), 32);
  EXPECT_NE(text.back(), u'.');
}

}  // namespace
}  // namespace lw
