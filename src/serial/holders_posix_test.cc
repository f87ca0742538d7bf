/*
 * Checks how a serial device is judged to be held by another process, first through the lock file
 * functions and then through HeldDevices. The lock tests plant real files in temporary directories
 * and name real processes in them, some forked under another user, since ownership and live
 * credentials decide the answer. The walk tests mostly use an in-memory process table with a clock
 * of its own, so that order, reach and time budget can be checked exactly and without waiting. The
 * last tests use real pseudo-terminals, and one of them reads the system's own /proc.
 */
#include "serial/holders_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/fd.h"
#include "platform/text.h"
#include "serial/test_pty.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// A character device with the given numbers on the file system `on`. Owner and group stay 0 and
// the mode is 0660, so CouldOpen refuses it to a process that is neither root nor in group 0,
// unless the caller changes those fields or the process overrides permissions.
struct stat DeviceStat(unsigned major_number, unsigned minor_number, dev_t on) {
  struct stat st {};
  st.st_mode = S_IFCHR | 0660;
  st.st_rdev = makedev(major_number, minor_number);
  st.st_dev = on;
  return st;
}

// Majors 136 and 143 are the two ends of the range that IsPtySlave takes, so there the file
// systems must agree as well. For majors 4 and 188 the device number alone decides.
TEST(Holders, SameDeviceByNumberAndPtysByInstanceToo) {
  const dev_t a = makedev(0, 25), b = makedev(0, 26);
  const struct {
    struct stat one, other;
    bool same;
  } cases[] = {
      {DeviceStat(4, 64, a), DeviceStat(4, 64, b), true},  // ttyS0 by another node
      {DeviceStat(4, 64, a), DeviceStat(4, 65, a), false},
      {DeviceStat(136, 3, a), DeviceStat(136, 3, a), true},   // pts/3 of one devpts
      {DeviceStat(136, 3, a), DeviceStat(136, 3, b), false},  // pts/3 of two
      {DeviceStat(143, 0, a), DeviceStat(143, 0, b), false},
      {DeviceStat(188, 0, a), DeviceStat(188, 0, b), true},  // ttyUSB0
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameDevice(c.one, c.other), c.same)
        << major(c.one.st_rdev) << ":" << minor(c.one.st_rdev);
}

// The bytes of an int in the machine's own order, which is how LockFilePid copies them back.
std::string Binary(int pid) {
  std::string bytes(sizeof pid, '\0');
  std::memcpy(bytes.data(), &pid, sizeof pid);
  return bytes;
}

// Digits are tried before the binary form: "1234" is as long as a four-byte int, yet must read as
// the number 1234. "12 34\n" is neither, as the blank inside spoils the digits and its six bytes
// are not the size of an int. "12345678901\n" has eleven digits, one more than is taken.
TEST(Holders, LockFilePidInBothFormats) {
  const std::optional<pid_t> none;
  const struct {
    std::string bytes;
    std::optional<pid_t> pid;
  } cases[] = {
      {"      1234\n", 1234}, {"0000001234\n", 1234}, {"1234", 1234},
      {"42\n", 42},           {Binary(1234), 1234},   {Binary(7), 7},
      {Binary(0), none},      {Binary(-5), none},     {"", none},
      {"\n", none},           {"0\n", none},          {"12 34\n", none},
      {"-1234\n", none},      {"pid 12\n", none},     {"12345678901\n", none},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFilePid(c.bytes), c.pid) << c.bytes;
}

// A pid that named a process a moment ago and names none now.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Waiting reaps the child. Unreaped, it would stay a zombie whose number still answers kill(pid,
  // 0), and Alive would take it for a live process.
  waitpid(child, nullptr, 0);
  return child;
}

// The ten-column form with a line end: 1234 becomes six blanks, the four digits and a newline, 11
// characters in all.
std::string Ascii(pid_t pid) {
  char text[16];
  snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// Two lock directories of a test's own, removed with it.
struct LockDirs {
  LockDirs() {
    fs::create_directories(run_lock);
    fs::create_directories(var_lock);
  }
  ~LockDirs() {
    // Takes whatever a case planted along with the directory, be it a file, a link, a FIFO or a
    // subdirectory. A link is removed itself, not followed.
    fs::remove_all(run_lock);
    fs::remove_all(var_lock);
  }
  // The lock that keeps `device`, a device this user may open by default.
  std::optional<PortLock> Lock(const struct stat& device = DeviceOf(geteuid(), 0, 0600)) {
    // Two names for one device, as a port may be known by more than one. Both are tried in
    // run_lock before var_lock is looked at.
    return LockKeeping({"ttyS1", "ttyAMA0"}, device, {run_lock, var_lock});
  }
  bool Locked() { return Lock().has_value(); }

  // LockKeeping finds a lock by its file name and passes the stat on to CouldOpen, which reads
  // only owner, group and mode. The device numbers are therefore the same for each case and play
  // no part.
  static struct stat DeviceOf(uid_t owner, gid_t group, mode_t mode) {
    struct stat st = DeviceStat(4, 65, makedev(0, 5));
    st.st_mode = S_IFCHR | mode;
    st.st_uid = owner;
    st.st_gid = group;
    return st;
  }

  // The process number keeps apart test programs that run at the same time. Within one process the
  // path is the same each time, so one LockDirs must be gone before the next is made.
  const fs::path run_lock = fs::temp_directory_path() / ("lw-lock-" + std::to_string(getpid()));
  // Built from run_lock, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const fs::path var_lock = run_lock.string() + "-var";
};

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a lock is looked for. The file belongs to the user running the test.
void Plant(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The parent serves as the live process, because Honoured turns away our own number. The cases
// that expect a lock also need the parent's credentials to fit: the planted file is ours, so
// unless we are root the parent must act as the same user.
TEST(Holders, LockFilesOfLiveProcessesOnly) {
  const std::string live = Ascii(getppid());
  const struct {
    const char* what;
    std::function<void(const LockDirs&)> plant;
    bool locked;
  } cases[] = {
      {"live, ASCII", [&](auto& d) { Plant(d.run_lock / "LCK..ttyS1", live); }, true},
      {"live, binary", [&](auto& d) { Plant(d.run_lock / "LCK..ttyS1", Binary(getppid())); }, true},
      {"live, second dir", [&](auto& d) { Plant(d.var_lock / "LCK..ttyS1", live); }, true},
      {"live, the device's own name", [&](auto& d) { Plant(d.run_lock / "LCK..ttyAMA0", live); },
       true},
      {"stale", [&](auto& d) { Plant(d.run_lock / "LCK..ttyS1", Ascii(DeadPid())); }, false},
      {"our own number: a leftover",
       [&](auto& d) { Plant(d.run_lock / "LCK..ttyS1", Ascii(getpid())); }, false},
      {"no pid in it", [&](auto& d) { Plant(d.run_lock / "LCK..ttyS1", ""); }, false},
      {"a live pid past 64 bytes of blanks",
       [&](auto& d) { Plant(d.run_lock / "LCK..ttyS1", std::string(64, ' ') + live); }, false},
      {"another device's", [&](auto& d) { Plant(d.run_lock / "LCK..ttyS2", live); }, false},
      {"a link to a live lock",
       [&](auto& d) {
         // The target bears a name that Lock() does not ask for, so this lock could be found only
         // by following the link.
         Plant(d.var_lock / "LCK..ttyS2", live);
         fs::create_symlink(d.var_lock / "LCK..ttyS2", d.run_lock / "LCK..ttyS1");
       },
       false},
      {"a FIFO, which no one writes",
       [&](auto& d) { mkfifo((d.run_lock / "LCK..ttyS1").c_str(), 0644); }, false},
      {"a directory", [&](auto& d) { fs::create_directory(d.run_lock / "LCK..ttyS1"); }, false},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so that the directories of one case are removed before the next case
    // creates them again under the same paths.
    LockDirs dirs;
    c.plant(dirs);
    EXPECT_EQ(dirs.Locked(), c.locked) << c.what;
  }
}

// What a process of another user holds beyond its user and groups.
enum class Rights {
  kNone,
  kDacOverride,   // CAP_DAC_OVERRIDE, ambient, as a service may be given it
  kOwnNamespace,  // every capability, in a user namespace of its own
};

// Leaves the calling process as `uid` with `rights`; false when it could
// not.
bool BecomeUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, Rights rights) {
  // Groups first, then the group, and the user last: changing the first two takes privileges that
  // the change away from root gives up.
  if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0) return false;
  // Without this the change of user would clear the permitted capabilities too, and the capset
  // below could not raise CAP_DAC_OVERRIDE again. The effective ones are cleared in either case.
  if (rights == Rights::kDacOverride && prctl(PR_SET_KEEPCAPS, 1) != 0) return false;
  if (setuid(uid) != 0) return false;
  switch (rights) {
    case Rights::kNone: return true;
    // Done after the change of user, so that the process gets its full set of capabilities only
    // inside the new namespace. Its status then shows the CAP_DAC_OVERRIDE bit, and only the
    // comparison of namespaces in CredentialsOf keeps it from counting.
    case Rights::kOwnNamespace: return unshare(CLONE_NEWUSER) == 0;
    case Rights::kDacOverride: {
      // Version 3 of this interface takes two data elements of 32 capabilities each;
      // CAP_DAC_OVERRIDE is number 1 and so lies in the first. The 0 in the header means the
      // calling thread.
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      // An ambient capability must be both permitted and inheritable, so all three sets are filled
      // before it is raised. Every other capability is dropped by the same call.
      data[0].effective = data[0].permitted = data[0].inheritable = 1u << CAP_DAC_OVERRIDE;
      return syscall(SYS_capset, &header, data) == 0 &&
             prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_OVERRIDE, 0, 0) == 0;
    }
  }
  return false;
}

// A live process of another user, in the groups given, until the end of
// the test.
struct OtherUsersProcess {
  explicit OtherUsersProcess(uid_t uid, std::vector<gid_t> groups = {},
                             Rights rights = Rights::kNone,
                             std::optional<gid_t> gid = std::nullopt) {
    // The child sends one byte after BecomeUser has succeeded, and the constructor waits for it.
    // Once `dropped` is true, /proc already shows the new user and groups, so a test cannot catch
    // the process while it is still root.
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (BecomeUser(uid, gid.value_or(uid), groups, rights)) (void)!write(ready[1], "x", 1);
      // Keeps the process alive with its new credentials, as a lock must name a live process to
      // count.
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte;
    dropped = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~OtherUsersProcess() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
  bool dropped = false;  // runs as that user now
};

// A lock counts when its file is root's or its process's user's, and that
// process could open the device itself: the lock directory is anyone's to
// write.
TEST(Holders, LockCountsOnlyForAProcessThatCouldUseThePort) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files and processes to other users needs root";
  const uid_t nobody = 65534, someone = 65533;
  const gid_t dialout = 20, other_group = 21;
  // With no group given, the group is the same number as the user, 65534, so this process has
  // nothing in common with a device of group dialout.
  const OtherUsersProcess outsider(nobody);
  const OtherUsersProcess member(nobody, {dialout});
  // Has dialout as its effective group and no further groups, where `member` has it only as a
  // further one. CouldOpen checks the two separately.
  const OtherUsersProcess primary(nobody, {}, Rights::kNone, dialout);
  const OtherUsersProcess overriding(nobody, {}, Rights::kDacOverride);
  const OtherUsersProcess namespaced(nobody, {}, Rights::kOwnNamespace);
  ASSERT_TRUE(outsider.dropped && member.dropped && primary.dropped && overriding.dropped);
  ASSERT_TRUE(namespaced.dropped) << "no user namespace for an ordinary user here";
  // Two rules are tested apart. The process must be able to read and write: mode 0620 gives the
  // group only the write bit, so a member fails. The file must be root's or the process's user's:
  // mode 0666 lets root's process open the device, but nobody's file naming it still does not
  // count. The cases with root's process take the parent to be running as root.
  const struct {
    const char* what;
    uid_t file_owner;
    pid_t pid;
    struct stat device;
    bool locked;
  } cases[] = {
      {"the user's file, not in the device's group", nobody, outsider.pid,
       LockDirs::DeviceOf(0, dialout, 0660), false},
      {"root's file, a process not in the group", 0, outsider.pid,
       LockDirs::DeviceOf(0, dialout, 0660), false},
      {"the user's file, in the device's group", nobody, member.pid,
       LockDirs::DeviceOf(0, dialout, 0660), true},
      {"root's file, a process in the group", 0, member.pid, LockDirs::DeviceOf(0, dialout, 0660),
       true},
      {"in the group, which may only write", nobody, member.pid,
       LockDirs::DeviceOf(0, dialout, 0620), false},
      {"in another group", nobody, member.pid, LockDirs::DeviceOf(0, other_group, 0660), false},
      {"the device's owner", nobody, outsider.pid, LockDirs::DeviceOf(nobody, dialout, 0600), true},
      {"the device's owner, who may only read", nobody, outsider.pid,
       LockDirs::DeviceOf(nobody, dialout, 0400), false},
      {"anyone may use the device", nobody, outsider.pid, LockDirs::DeviceOf(0, dialout, 0666),
       true},
      {"root's process", 0, getppid(), LockDirs::DeviceOf(0, dialout, 0600), true},
      {"the user's file, root's process", nobody, getppid(), LockDirs::DeviceOf(0, dialout, 0666),
       false},
      {"another user's file, the user's process", someone, member.pid,
       LockDirs::DeviceOf(0, dialout, 0660), false},
      {"the device's group as its own, not a further one", nobody, primary.pid,
       LockDirs::DeviceOf(0, dialout, 0660), true},
      {"not root, but overriding permissions", nobody, overriding.pid,
       LockDirs::DeviceOf(0, dialout, 0600), true},
      {"every capability, in a user namespace of its own", nobody, namespaced.pid,
       LockDirs::DeviceOf(0, dialout, 0660), false},
  };
  for (const auto& c : cases) {
    LockDirs dirs;
    Plant(dirs.run_lock / "LCK..ttyS1", Ascii(c.pid));
    // ReadLockFile takes the owner from the file itself, so the case's owner must be set before
    // the lock is looked for.
    ASSERT_EQ(chown((dirs.run_lock / "LCK..ttyS1").c_str(), c.file_owner, c.file_owner), 0);
    const std::optional<PortLock> lock = dirs.Lock(c.device);
    EXPECT_EQ(lock.has_value(), c.locked) << c.what;
    if (!lock) continue;
    EXPECT_EQ(lock->file, (dirs.run_lock / "LCK..ttyS1").string());
    EXPECT_EQ(lock->pid, c.pid);
    EXPECT_EQ(lock->owner, c.file_owner);
  }
}

// Directories are compared by file system and inode, not by path, and the first spelling given is
// the one kept: {link, run} leaves the link. A missing path and a plain file drop out without
// ending the search.
TEST(Holders, EachLockDirectoryReadOnce) {
  LockDirs dirs;
  const std::string run = dirs.run_lock, var = dirs.var_lock;
  const std::string link = run + "-link", file = run + "/file";
  fs::create_directory_symlink(run, link);
  Plant(file, "");
  const struct {
    std::vector<std::string> dirs, distinct;
  } cases[] = {
      {{run, link}, {run}},
      {{link, run}, {link}},
      {{run, var}, {run, var}},
      {{run + "/missing", file, var}, {var}},
  };
  for (const auto& c : cases) EXPECT_EQ(DistinctDirectories(c.dirs), c.distinct) << c.dirs[0];
  // The link lies beside the two directories, not in them, so LockDirs does not remove it.
  fs::remove(link);
}

// A process table of a test's own, that counts its walks, records what it
// was asked to look at, and whose clock moves on with each descriptor.
class FakeProcRoot : public ProcRoot {
 public:
  std::vector<std::string> Processes() override {
    // Counts listings of the table, not passes over descriptors. HeldDevices lists once and keeps
    // the list, so a test expects 1 here however many devices it asks about.
    ++walks;
    std::vector<std::string> pids;
    for (const auto& [pid, descriptors] : table) pids.push_back(pid);
    return pids;
  }
  void EachDescriptor(const std::string& pid, size_t below,
                      const std::function<bool(const struct stat&)>& look) override {
    // Descriptors come in the order of their names as text, and processes likewise in Processes(),
    // so the order of a walk is fixed. An unknown pid would throw; HeldDevices passes back only
    // those it was given.
    for (const auto& [fd, target] : table.at(pid)) {
      if (std::stoull(fd) >= below) continue;
      // The clock moves before `look` runs, so `look` already sees the cost of the descriptor it
      // is handed. One that goes past the budget is recorded as looked at but not kept as held.
      now_us += us_per_descriptor;
      looked_at.push_back(pid + "/" + fd);
      if (!look(target)) return;
    }
  }
  std::optional<Credentials> CredentialsOf(const std::string& pid) override {
    // Charged even when the credentials turn out to be unknown.
    now_us += us_per_process;
    const auto it = credentials.find(pid);
    if (it == credentials.end()) return std::nullopt;
    return it->second;
  }
  int64_t NowMs() override { return now_us / 1000; }

  std::map<std::string, std::map<std::string, struct stat>> table;  // pid -> fd -> target
  std::map<std::string, Credentials> credentials;                   // none: unknown
  int walks = 0;
  std::vector<std::string> looked_at;
  // Kept in microseconds so that costs below a millisecond add up: 5000 descriptors at 100 us make
  // 500 ms, though NowMs rounds each reading down.
  int64_t now_us = 1000000;
  int64_t us_per_descriptor = 0;
  int64_t us_per_process = 0;  // reading one process's credentials
};

// Sockets, files and the rest all carry the numbers 4:66 here, so only the check for a character
// device in Walk keeps them from being taken for a held port.
struct stat OfType(mode_t type) {
  struct stat st {};
  st.st_mode = type | 0644;
  st.st_rdev = makedev(4, 66);  // meaningless but for a device
  return st;
}

TEST(Holders, HeldDevicesOfOtherProcessesFromOneWalk) {
  const dev_t devtmpfs = makedev(0, 5), devpts = makedev(0, 25), other_devpts = makedev(0, 26);
  FakeProcRoot proc;
  // Our own process has 4:68 open and no other does, so finding that device held would show that
  // our own number was not left out.
  proc.table[std::to_string(getpid())] = {{"3", DeviceStat(4, 68, devtmpfs)}};
  proc.table["100"] = {
      {"0", DeviceStat(4, 65, devtmpfs)},  // ttyS1
      {"1", DeviceStat(136, 3, devpts)},   // pts/3
      {"2", OfType(S_IFSOCK)},
      {"3", OfType(S_IFIFO)},
      {"4", OfType(S_IFREG)},
      {"5", OfType(S_IFDIR)},
      {"6", OfType(S_IFBLK)},
      {"7", DeviceStat(4, 65, devtmpfs)},
  };
  proc.table["200"] = {
      {"0", DeviceStat(4, 65, makedev(0, 40))},  // ttyS1 by a node elsewhere
      {"1", DeviceStat(136, 5, devpts)},
      {"2", DeviceStat(136, 5, other_devpts)},  // from another instance
  };
  proc.table["300"] = {};
  // One object answers all the cases. No credentials are given, so every process counts as unknown
  // and is walked in full at the first question; the later ones are answered from what that walk
  // kept.
  HeldDevices held(proc);
  const struct {
    const char* what;
    struct stat device;
    bool held;
  } cases[] = {
      {"ttyS1 by another node", DeviceStat(4, 65, makedev(0, 41)), true},
      {"pts/3 on its own devpts", DeviceStat(136, 3, devpts), true},
      {"pts/3 of another devpts", DeviceStat(136, 3, other_devpts), false},
      {"ttyS2: the numbers of what is no character device", DeviceStat(4, 66, devtmpfs), false},
      {"ttyS4: ours alone", DeviceStat(4, 68, devtmpfs), false},
      {"pts/5 of one instance", DeviceStat(136, 5, devpts), true},
      {"pts/5 of the other", DeviceStat(136, 5, other_devpts), true},
  };
  for (const auto& c : cases) EXPECT_EQ(held.Held(c.device), c.held) << c.what;
  EXPECT_EQ(proc.walks, 1);
  EXPECT_FALSE(held.CutShort());
  // Eight descriptors of process 100, three of 200 and none of 300.
  EXPECT_EQ(proc.looked_at.size(), 11u) << "every descriptor of every other process, once";
}

// Past its budget the walk stops, keeps what it found, and says so; up to
// it, it looks at everything.
TEST(Holders, WalkStopsAtItsBudget) {
  const dev_t devtmpfs = makedev(0, 5);
  const int64_t budget = HeldDevices::kWalkBudgetMs;
  // Five descriptors in all, the first and the fourth being the devices asked for, against a
  // budget of 400 ms. At 80 ms each the fifth ends at 400, which is still allowed. At 100 the
  // fourth ends at 400 and the fifth goes past. At 133 the third ends at 399 and the fourth at
  // 532, so the second device is missed. At 401 even the first is too late.
  const struct {
    int64_t ms_per_descriptor;
    bool first_held, last_held, cut_short;
  } cases[] = {
      {0, true, true, false},
      {budget / 5, true, true, false},  // the last of five on the dot
      {budget / 4, true, true, true},   // the fourth on the dot, the fifth past it
      {budget / 3, true, false, true},
      {budget + 1, false, false, true},
  };
  for (const auto& c : cases) {
    FakeProcRoot proc;
    proc.us_per_descriptor = c.ms_per_descriptor * 1000;
    proc.table["100"] = {{"0", DeviceStat(4, 64, devtmpfs)}, {"1", OfType(S_IFREG)}};
    proc.table["200"] = {
        {"0", OfType(S_IFREG)}, {"1", DeviceStat(4, 65, devtmpfs)}, {"2", OfType(S_IFREG)}};
    HeldDevices held(proc);
    EXPECT_EQ(held.Held(DeviceStat(4, 64, devtmpfs)), c.first_held) << c.ms_per_descriptor;
    // A walk that was cut short is not taken up again, so this second question gets its answer
    // from what the first one found.
    EXPECT_EQ(held.Held(DeviceStat(4, 65, devtmpfs)), c.last_held) << c.ms_per_descriptor;
    EXPECT_EQ(held.CutShort(), c.cut_short) << c.ms_per_descriptor;
    EXPECT_EQ(proc.walks, 1);
  }
}

// `count` descriptors of /dev/null, and `device` in place of the one at
// `at` when that is given.
std::map<std::string, struct stat> Crowd(size_t count, std::optional<size_t> at = std::nullopt,
                                         const struct stat& device = {}) {
  std::map<std::string, struct stat> fds;
  for (size_t i = 0; i < count; ++i) {
    char fd[16];
    snprintf(fd, sizeof fd, "%06zu", i);  // walked in the order of their numbers
    // An empty `at` equals no index, so without it each descriptor is /dev/null and `device` is
    // not used.
    fds[fd] = i == at ? device : DeviceStat(1, 3, makedev(0, 5));
  }
  return fds;
}

// A user outside the device's group with enough descriptors to use up the
// budget cannot hide a holder that could open the device: those are
// walked first. The others are walked after, for their first descriptors
// only, and only for a device that none of the first holds.
TEST(Holders, WalkTakesFirstThoseThatCouldOpenTheDevice) {
  const dev_t devtmpfs = makedev(0, 5);
  const gid_t dialout = 20;
  struct stat port = DeviceStat(4, 65, devtmpfs), free_port = DeviceStat(4, 66, devtmpfs);
  // Mode 0660 with owner 0 and group dialout: the member may open both ports through its group,
  // the outsider neither.
  for (struct stat* device : {&port, &free_port}) device->st_gid = dialout;
  const Credentials outsider{65534, 65534, {}, false}, member{1000, 1000, {dialout}, false};
  const size_t first = HeldDevices::kDescriptorsOfOthers;
  const struct {
    const char* what;
    // The crowd's 5000 descriptors would take 500 ms of the 400 allowed, but its first 64 take
    // only 6.4. A port at number 7 is therefore found, while one at number 64 is the first out of
    // reach.
    std::map<std::string, struct stat> crowd;  // the outsider's, pid 100
    std::optional<Credentials> holder;         // pid 900's; nothing: unknown
    bool holder_has_port, held;
  } cases[] = {
      {"a dialout member's, behind the outsider's crowd", Crowd(5000), member, true, true},
      {"a process of unknown rights, behind the crowd", Crowd(5000), std::nullopt, true, true},
      {"handed to the outsider early", Crowd(5000, 7, port), member, false, true},
      {"handed to the outsider, past its first descriptors", Crowd(5000, first, port), member,
       false, false},
      {"handed to another outsider", Crowd(5000), outsider, true, true},
  };
  for (const auto& c : cases) {
    FakeProcRoot proc;
    proc.us_per_descriptor = 100;  // the whole crowd takes longer than the budget
    proc.table["100"] = c.crowd;
    proc.credentials["100"] = outsider;
    proc.table["900"] = {{"0", OfType(S_IFREG)}, {"1", c.holder_has_port ? port : OfType(S_IFREG)}};
    if (c.holder) proc.credentials["900"] = *c.holder;
    HeldDevices held(proc);
    EXPECT_EQ(held.Held(port), c.held) << c.what;
    // No process holds this port, so the question always goes on to the second pass over the
    // outsiders. That makes the count below the same in every case, even where the first question
    // was settled before the crowd was looked at.
    EXPECT_FALSE(held.Held(free_port)) << c.what;
    EXPECT_FALSE(held.CutShort()) << c.what;
    const auto crowd_looked_at =
        std::count_if(proc.looked_at.begin(), proc.looked_at.end(),
                      [](const std::string& fd) { return fd.rfind("100/", 0) == 0; });
    // Exactly 64 also shows that the second question did not walk the crowd again.
    EXPECT_EQ(crowd_looked_at, static_cast<long>(first)) << c.what;
  }
}

// A crowd of processes, which anyone may start, takes long to list: the
// listing does not eat into the walks' budget, and the holder is found.
TEST(Holders, CrowdOfProcessesLeavesTheWalkItsBudget) {
  const dev_t devtmpfs = makedev(0, 5);
  const struct stat port = DeviceStat(4, 65, devtmpfs);
  FakeProcRoot proc;
  proc.us_per_process = 100;  // 20000 of them: five times the budget
  for (int pid = 10000; pid < 30000; ++pid) {
    proc.table[std::to_string(pid)] = {};
    proc.credentials[std::to_string(pid)] = Credentials{65534, 65534, {}, false};
  }
  // As text "900" sorts after "10000" to "29999", so the holder is listed last, when the clock has
  // already moved on by 2000 ms. Descriptors cost nothing here, so only time spent on the listing
  // could cut the walk short.
  proc.table["900"] = {{"0", port}};
  HeldDevices held(proc);
  EXPECT_TRUE(held.Held(port));
  EXPECT_FALSE(held.CutShort());
}

void RequireSandbox() {
  // An unset variable gives a null pointer, which must be tested before a string is made from it.
  // Not being in the sandbox counts as a failure, not as a skipped test.
  const char* sandbox = std::getenv("LINEWATCHER_SANDBOX");
  ASSERT_TRUE(sandbox && std::string(sandbox) == "1") << "run only inside tools/sandbox";
}

TEST(Holders, RunThatOpensManyPortsWalksOnce) {
  RequireSandbox();
  std::vector<TestPty> others(5);
  const TestPty taken;
  struct stat device;
  ASSERT_EQ(stat(taken.slave_path.c_str(), &device), 0);
  FakeProcRoot proc;
  // Only the fake table says that process 100 has this terminal open, so the refusal expected
  // below has to come from the table handed to SerialPortsReading. The real stat is needed for the
  // terminal's number and devpts instance to match.
  proc.table["100"] = {{"0", device}};
  const std::unique_ptr<SerialPorts> ports = SerialPortsReading(proc);
  for (const TestPty& pty : others)
    EXPECT_TRUE(ports->Open(Widen(pty.slave_path))) << pty.slave_path;
  // Cleared so that an EBUSY left over from an earlier call cannot pass for the answer of this
  // one.
  errno = 0;
  EXPECT_FALSE(ports->Open(Widen(taken.slave_path)));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(proc.walks, 1);
}

TEST(Holders, AnotherProcessWithTheDeviceOpen) {
  RequireSandbox();
  TestPty pty;
  struct stat device;
  ASSERT_EQ(stat(pty.slave_path.c_str(), &device), 0);
  // A walk of its own for each question, as each starts a run afresh.
  auto held = [&] { return HeldDevices(SystemProcRoot()).Held(device); };
  EXPECT_FALSE(held());
  {
    // Closed at the end of this block, before the fork, so the child does not inherit it and holds
    // the terminal only through its own open.
    const Fd ours = pty.OpenSlave();
    EXPECT_FALSE(held()) << "our own descriptors do not count";
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // The byte is written after the open, so when the parent has read it the descriptor is already
    // there to be found. O_NOCTTY keeps the terminal from becoming the child's controlling one.
    const int fd = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(fd >= 0 ? 0 : 1);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_TRUE(held());
  kill(holder, SIGKILL);
  // Returns once the child has ended and its descriptors are closed, so the last question does not
  // race with its exit.
  waitpid(holder, nullptr, 0);
  EXPECT_FALSE(held());
}

}  // namespace
}  // namespace lw
