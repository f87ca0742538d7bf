// Saves, loads and locks of the real Env in a directory that someone else
// may write: what is planted at a file's names is never written through.
#include "platform/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fd.h"
#include "platform/scratch_dir.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

class HostileDir : public ScratchDir {
 protected:
  struct stat Lstat(const std::string& name) const {
    struct stat st {};
    lstat(Name(name).c_str(), &st);
    return st;
  }
};

// Whatever is at the temporary's name, the save neither follows it nor
// waits on it; only a stale temporary of this user that no save holds is
// cleared away.
TEST_F(HostileDir, TemporaryNameIsNeverWrittenThrough) {
  const bool root = geteuid() == 0;
  const struct {
    const char* planted;
    bool saved;
  } cases[] = {
      {"symlink", false}, {"fifo", false}, {"held", false}, {"stale", true}, {"foreign", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted);
    const std::string kind = c.planted;
    if (kind == "foreign" && !root) continue;  // only root can give a file away
    Write("victim", "untouched");
    Write("ups.log", "old");
    const std::string temp = Name("ups.log.tmp");
    Fd holder;
    if (kind == "symlink") fs::create_symlink(dir_ / "victim", temp);
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo(temp.c_str(), 0666), 0);
    }
    if (kind == "held" || kind == "stale" || kind == "foreign") Write("ups.log.tmp", "partial");
    if (kind == "held") {
      holder = Fd(open(temp.c_str(), O_RDONLY));
      ASSERT_EQ(flock(holder.get(), LOCK_EX), 0);
    }
    if (kind == "foreign") {
      ASSERT_EQ(chown(temp.c_str(), kOtherUser, kOtherUser), 0);
    }

    EXPECT_EQ(env_.ReplaceFileContent(Path("ups.log"), "new"), c.saved);
    EXPECT_EQ(Read("ups.log"), c.saved ? "new" : "old");
    EXPECT_EQ(Read("victim"), "untouched");
    EXPECT_EQ(fs::exists(fs::symlink_status(temp)), !c.saved);  // what was there stays
    holder.reset();
    fs::remove(temp);
  }
}

// A link of the running user (or root) is followed: it stays a link, and
// the file it points to is replaced, keeping its bits (and, for root, its
// owner), with the temporary and the lock file beside it. Anyone else's
// link is neither read, nor saved, nor locked.
TEST_F(HostileDir, LinksAreFollowedOnlyForTrustedOwners) {
  const bool root = geteuid() == 0;
  fs::create_directory(dir_ / "real");
  Write("real/ups.log", "old\r\n");
  ASSERT_EQ(chmod(Name("real/ups.log").c_str(), 0600), 0);
  if (root) {
    ASSERT_EQ(chown(Name("real/ups.log").c_str(), kOtherUser, kOtherUser), 0);
  }
  fs::create_symlink("real/ups.log", dir_ / "ups.log");

  ASSERT_TRUE(env_.ReplaceFileContent(Path("ups.log"), "new\r\n"));
  EXPECT_TRUE(S_ISLNK(Lstat("ups.log").st_mode));
  EXPECT_EQ(Read("real/ups.log"), "new\r\n");
  const struct stat saved = Lstat("real/ups.log");
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(saved.st_uid, kOtherUser);
  }
  EXPECT_FALSE(fs::exists(dir_ / "real/ups.log.tmp"));
  EXPECT_FALSE(fs::exists(dir_ / "ups.log.tmp"));
  const auto ends = env_.ReadFileEnds(Path("ups.log"), 3, 100);
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->tail, "new\r\n");
  {
    const LockAttempt lock = env_.TryLockFile(Path("ups.log"));
    EXPECT_EQ(lock.state, LockAttempt::kTaken);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "real/ups.log.lock"));
  }

  if (!root) GTEST_SKIP() << "a link of another user needs root to make";
  ASSERT_EQ(lchown(Name("ups.log").c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_FALSE(env_.ReplaceFileContent(Path("ups.log"), "attack"));
  EXPECT_FALSE(env_.ReadFileEnds(Path("ups.log"), 3, 100).has_value());
  EXPECT_EQ(env_.TryLockFile(Path("ups.log")).state, LockAttempt::kUnavailable);
  EXPECT_EQ(Read("real/ups.log"), "new\r\n");
  EXPECT_TRUE(S_ISLNK(Lstat("ups.log").st_mode));
}

TEST_F(HostileDir, NewFileIsMadeAsBefore) {
  const mode_t mask = umask(022);
  ASSERT_TRUE(env_.ReplaceFileContent(Path("ups.log"), "x"));
  umask(mask);
  EXPECT_EQ(Lstat("ups.log").st_mode & 07777, 0644u);
  EXPECT_EQ(Lstat("ups.log").st_uid, geteuid());
}

// Nothing at the lock file's name is followed or waited on.
TEST_F(HostileDir, LockFileFollowsNothing) {
  Write("victim", "untouched");
  fs::create_symlink(dir_ / "victim", dir_ / "link.log.lock");
  ASSERT_EQ(mkfifo(Name("fifo.log.lock").c_str(), 0666), 0);
  for (const char* name : {"link.log", "fifo.log"})
    EXPECT_EQ(env_.TryLockFile(Path(name)).state, LockAttempt::kUnavailable) << name;
  EXPECT_EQ(Read("victim"), "untouched");
}

}  // namespace
}  // namespace lw
