// Saves, loads and locks of the real Env in a directory that someone else
// may write: what is planted at a file's names is never written through.
#include "platform/files_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/fd.h"
#include "platform/scratch_dir.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;
constexpr uid_t kThirdUser = 65533;

class HostileDir : public ScratchDir {
 protected:
  struct stat Lstat(const std::string& name) const {
    struct stat st {};
    lstat(Name(name).c_str(), &st);
    return st;
  }

  // Another process's lock on a file, as a reader (any user who may read
  // it) can take one.
  Fd Hold(const std::string& name, int how) const {
    Fd fd(open(Name(name).c_str(), O_RDONLY));
    EXPECT_EQ(flock(fd.get(), how), 0) << name;
    return fd;
  }

  // `body`'s answer, run in a child process as kOtherUser.
  static bool AsOtherUser(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      const bool became =
          setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0;
      _exit(became && body() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
};

// Whatever is at the temporary's name, the save neither follows it nor
// waits on it; only a stale temporary of this user (or root) that no save
// holds is cleared away.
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
  EXPECT_EQ(env_.FindEntrySize(Path("ups.log")), Lstat("ups.log").st_size) << "the link's own";
  EXPECT_FALSE(env_.ReplaceFileContent(Path("ups.log"), "attack"));
  EXPECT_FALSE(env_.ReadFileEnds(Path("ups.log"), 3, 100).has_value());
  EXPECT_EQ(env_.TryLockFile(Path("ups.log")).state, LockAttempt::kUnavailable);
  EXPECT_EQ(Read("real/ups.log"), "new\r\n");
  EXPECT_TRUE(S_ISLNK(Lstat("ups.log").st_mode));
}

// A temp_dir is looked at as the files' names are: a link of the running
// user's or root's is followed, another user's is not (it could lead into
// a mount that never answers) and is no directory.
TEST_F(HostileDir, DirectoryLinksAreFollowedOnlyForTrustedOwners) {
  fs::create_directory(dir_ / "real");
  Write("file", "");
  fs::create_directory_symlink("real", dir_ / "ours");
  fs::create_directory_symlink("real", dir_ / "theirs");
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(lchown(Name("theirs").c_str(), kOtherUser, kOtherUser), 0);
  const struct {
    const char* name;
    bool directory;
  } cases[] = {
      {"real", true}, {"ours", true}, {"theirs", !root}, {"file", false}, {"missing", false},
  };
  for (const auto& c : cases) EXPECT_EQ(env_.IsDirectory(Path(c.name)), c.directory) << c.name;
}

// A second name of a link passes for its owner's own where the kernel lets
// anyone make hard links to anything (fs.protected_hardlinks=0): such a
// link is followed by nothing, though the running user made it.
TEST_F(HostileDir, LinkWithASecondNameIsNotFollowed) {
  Write("secret", "root's own\n");
  fs::create_symlink(Name("secret"), dir_ / "roots-link");
  ASSERT_EQ(linkat(AT_FDCWD, Name("roots-link").c_str(), AT_FDCWD, Name("ups.log").c_str(), 0), 0);
  ASSERT_TRUE(S_ISLNK(Lstat("ups.log").st_mode));
  ASSERT_EQ(Lstat("ups.log").st_nlink, 2u);

  EXPECT_EQ(env_.FindEntrySize(Path("ups.log")), Lstat("ups.log").st_size) << "the link's own";
  EXPECT_FALSE(env_.ReadFileEnds(Path("ups.log"), 3, 100).has_value());
  EXPECT_FALSE(env_.ReplaceFileContent(Path("ups.log"), "attack"));
  EXPECT_EQ(env_.TryLockFile(Path("ups.log")).state, LockAttempt::kUnavailable);
  EXPECT_EQ(Read("secret"), "root's own\n");
  EXPECT_FALSE(fs::exists(dir_ / "secret.lock"));
  // With its second name gone it is an ordinary link of this user's again.
  fs::remove(dir_ / "roots-link");
  EXPECT_EQ(env_.FindEntrySize(Path("ups.log")), 11);
}

// The old file is only looked at: a lock on it, shared or exclusive, its
// own permission bits or a set-user-ID bit change nothing but the bits the
// new file gets, and a load takes no lock either.
TEST_F(HostileDir, NoHoldOnTheOldFileStopsASave) {
  const struct {
    const char* name;
    mode_t mode;
    int hold;  // flock operation of another process, 0 for none
    mode_t saved_mode;
  } cases[] = {
      {"shared lock", 0644, LOCK_SH, 0644}, {"exclusive lock", 0600, LOCK_EX, 0600},
      {"read-only", 0444, 0, 0444},         {"set-user-ID", 06755, 0, 0755},
      {"sticky", 01666, 0, 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("ups.log", "old\r\n");
    ASSERT_EQ(chmod(Name("ups.log").c_str(), c.mode), 0);
    const Fd holder = c.hold ? Hold("ups.log", c.hold) : Fd();
    const auto ends = env_.ReadFileEnds(Path("ups.log"), 3, 100);
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->tail, "old\r\n");
    EXPECT_TRUE(env_.ReplaceFileContent(Path("ups.log"), "new"));
    EXPECT_EQ(Read("ups.log"), "new");
    EXPECT_EQ(Lstat("ups.log").st_mode & 07777, c.saved_mode);
    EXPECT_EQ(Entries(), std::vector<std::string>{"ups.log"});
    fs::remove(dir_ / "ups.log");
  }
}

// A directory, a FIFO or a device at a file's name is neither loaded,
// nor replaced, nor written through: the save fails and it stays.
TEST_F(HostileDir, OnlyARegularFileIsLoadedOrReplaced) {
  const struct {
    const char* name;
    std::function<int(const std::string&)> plant;
    mode_t kind;
  } cases[] = {
      {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0755); }, S_IFDIR},
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0666); }, S_IFIFO},
      // A device like /dev/null.
      {"device",
       [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); },
       S_IFCHR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".log";
    if (c.plant(Name(name)) != 0) {
      EXPECT_EQ(errno, EPERM) << "cannot make one here";  // a device needs root
      continue;
    }
    EXPECT_FALSE(env_.ReadFileEnds(Path(name), 3, 100).has_value());
    EXPECT_FALSE(env_.ReplaceFileContent(Path(name), "new"));
    EXPECT_EQ(Lstat(name).st_mode & S_IFMT, c.kind);
    EXPECT_FALSE(fs::exists(dir_ / (name + ".tmp")));
  }
}

// Run as the user whose folder it is, after root's runs there: root's
// files are replaced (they become this user's), and what a killed root
// save left behind is cleared when no save holds it, even where this user
// may not open it. A temporary that a save holds, or another user's, stays.
TEST_F(HostileDir, RootsLeftoversDoNotStopTheFoldersOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_EQ(chown(dir_.c_str(), kOtherUser, kOtherUser), 0);
  const struct {
    const char* name;
    bool temporary;
    uid_t temporary_owner;
    mode_t temporary_mode;
    bool held;
    bool saved;
  } cases[] = {
      {"root's file alone", false, 0, 0, false, true},
      {"stale root's temporary", true, 0, 0644, false, true},
      {"stale private root's temporary", true, 0, 0600, false, true},
      {"root's temporary being saved", true, 0, 0600, true, false},
      {"third user's temporary", true, kThirdUser, 0644, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("ups.log", "old\r\n");  // root's, 0644
    ASSERT_EQ(chmod(Name("ups.log").c_str(), 0644), 0);
    Fd holder;
    if (c.temporary) {
      Write("ups.log.tmp", "partial");
      ASSERT_EQ(chmod(Name("ups.log.tmp").c_str(), c.temporary_mode), 0);
      ASSERT_EQ(chown(Name("ups.log.tmp").c_str(), c.temporary_owner, c.temporary_owner), 0);
      if (c.held) holder = Hold("ups.log.tmp", LOCK_EX);
    }

    EXPECT_EQ(AsOtherUser([&] { return env_.ReplaceFileContent(Path("ups.log"), "new"); }),
              c.saved);
    EXPECT_EQ(Read("ups.log"), c.saved ? "new" : "old\r\n");
    EXPECT_EQ(Lstat("ups.log").st_uid, c.saved ? kOtherUser : 0u);
    EXPECT_EQ(Lstat("ups.log").st_mode & 07777, 0644u);
    EXPECT_EQ(fs::exists(dir_ / "ups.log.tmp"), !c.saved);
    holder.reset();
    fs::remove(dir_ / "ups.log.tmp");
    fs::remove(dir_ / "ups.log");
  }
}

// The run lock: only the running user and root can hold it. As root: one
// it makes goes to the directory's owner; one of root's that others could
// open is made anew (a hold taken on the old one holds nothing); one of
// another user's is not used unless the directory is theirs.
TEST_F(HostileDir, OnlyTheRunningUserAndRootHoldTheRunLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  const struct {
    const char* name;
    uid_t dir_owner;
    bool planted;
    uid_t lock_owner;
    mode_t lock_mode;
    int hold;  // another process's flock on the planted file, 0 for none
    LockAttempt::State state;
    uid_t owner_after;
  } cases[] = {
      {"made in root's folder", 0, false, 0, 0, 0, LockAttempt::kTaken, 0},
      {"made in a user's folder", kOtherUser, false, 0, 0, 0, LockAttempt::kTaken, kOtherUser},
      {"older 0644 one held", 0, true, 0, 0644, LOCK_SH, LockAttempt::kTaken, 0},
      {"older 0644 one held exclusively", kOtherUser, true, 0, 0644, LOCK_EX, LockAttempt::kTaken,
       kOtherUser},
      {"folder owner's", kOtherUser, true, kOtherUser, 0600, 0, LockAttempt::kTaken, kOtherUser},
      {"another user's", 0, true, kOtherUser, 0644, 0, LockAttempt::kUnavailable, kOtherUser},
      {"another user's, held", kOtherUser, true, kThirdUser, 0644, LOCK_EX,
       LockAttempt::kUnavailable, kThirdUser},
      {"a run holds it", 0, true, 0, 0600, LOCK_EX, LockAttempt::kBusy, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "ups.log.lock");
    ASSERT_EQ(chown(dir_.c_str(), c.dir_owner, c.dir_owner), 0);
    Fd holder;
    ino_t planted_inode = 0;
    if (c.planted) {
      Write("ups.log.lock", "");
      ASSERT_EQ(chmod(Name("ups.log.lock").c_str(), c.lock_mode), 0);
      ASSERT_EQ(chown(Name("ups.log.lock").c_str(), c.lock_owner, c.lock_owner), 0);
      planted_inode = Lstat("ups.log.lock").st_ino;
      if (c.hold) holder = Hold("ups.log.lock", c.hold);
    }

    const LockAttempt attempt = env_.TryLockFile(Path("ups.log"));
    EXPECT_EQ(attempt.state, c.state);
    const struct stat after = Lstat("ups.log.lock");
    EXPECT_EQ(after.st_uid, c.owner_after);
    if (c.state == LockAttempt::kUnavailable) {
      EXPECT_EQ(after.st_ino, planted_inode);  // left as it was
      EXPECT_EQ(after.st_mode & 07777, c.lock_mode);
    } else {
      EXPECT_EQ(after.st_mode & 07777, 0600u);
    }
  }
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
