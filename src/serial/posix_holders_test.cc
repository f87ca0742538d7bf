#include "serial/posix_holders.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/fd.h"
#include "serial/test_pty.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

struct stat DeviceStat(unsigned major_number, unsigned minor_number, dev_t on) {
  struct stat st {};
  st.st_mode = S_IFCHR | 0660;
  st.st_rdev = makedev(major_number, minor_number);
  st.st_dev = on;
  return st;
}

TEST(Holders, SameDeviceByNumberAndPtysByInstanceToo) {
  const dev_t a = makedev(0, 25), b = makedev(0, 26);
  const struct {
    struct stat one, other;
    bool same;
  } cases[] = {
      {DeviceStat(4, 64, a), DeviceStat(4, 64, b), true},     // ttyS0 by another node
      {DeviceStat(4, 64, a), DeviceStat(4, 65, a), false},
      {DeviceStat(136, 3, a), DeviceStat(136, 3, a), true},   // pts/3 of one devpts
      {DeviceStat(136, 3, a), DeviceStat(136, 3, b), false},  // pts/3 of two
      {DeviceStat(143, 0, a), DeviceStat(143, 0, b), false},
      {DeviceStat(188, 0, a), DeviceStat(188, 0, b), true},   // ttyUSB0
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameDevice(c.one, c.other), c.same)
        << major(c.one.st_rdev) << ":" << minor(c.one.st_rdev);
}

std::string Binary(int pid) {
  std::string bytes(sizeof pid, '\0');
  std::memcpy(bytes.data(), &pid, sizeof pid);
  return bytes;
}

TEST(Holders, LockFilePidInBothFormats) {
  const std::optional<pid_t> none;
  const struct {
    std::string bytes;
    std::optional<pid_t> pid;
  } cases[] = {
      {"      1234\n", 1234}, {"0000001234\n", 1234}, {"1234", 1234},  {"42\n", 42},
      {Binary(1234), 1234},   {Binary(7), 7},         {Binary(0), none}, {Binary(-5), none},
      {"", none},             {"\n", none},           {"0\n", none},   {"12 34\n", none},
      {"-1234\n", none},      {"pid 12\n", none},     {"12345678901\n", none},
  };
  for (const auto& c : cases) EXPECT_EQ(LockFilePid(c.bytes), c.pid) << c.bytes;
}

// A pid that named a process a moment ago and names none now.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(Holders, LockFilesOfLiveProcessesOnly) {
  const fs::path run_lock = fs::temp_directory_path() / ("lw-lock-" + std::to_string(getpid()));
  const fs::path var_lock = run_lock.string() + "-var";
  char ascii_parent[16];
  snprintf(ascii_parent, sizeof ascii_parent, "%10d\n", static_cast<int>(getppid()));
  char ascii_dead[16];
  snprintf(ascii_dead, sizeof ascii_dead, "%10d\n", static_cast<int>(DeadPid()));
  char ascii_self[16];
  snprintf(ascii_self, sizeof ascii_self, "%10d\n", static_cast<int>(getpid()));
  const struct {
    const char* what;
    fs::path dir;
    std::string file, bytes;
    bool locked;
  } cases[] = {
      {"live, ASCII", run_lock, "LCK..ttyS1", ascii_parent, true},
      {"live, binary", run_lock, "LCK..ttyS1", Binary(getppid()), true},
      {"live, second dir", var_lock, "LCK..ttyS1", ascii_parent, true},
      {"live, the device's own name", run_lock, "LCK..ttyAMA0", ascii_parent, true},
      {"stale", run_lock, "LCK..ttyS1", ascii_dead, false},
      {"our own number: a leftover", run_lock, "LCK..ttyS1", ascii_self, false},
      {"no pid in it", run_lock, "LCK..ttyS1", "", false},
      {"another device's", run_lock, "LCK..ttyS2", ascii_parent, false},
  };
  for (const auto& c : cases) {
    fs::create_directories(run_lock);
    fs::create_directories(var_lock);
    std::ofstream(c.dir / c.file, std::ios::binary) << c.bytes;
    EXPECT_EQ(LockedByLiveProcess({"ttyS1", "ttyAMA0"}, {run_lock, var_lock}), c.locked) << c.what;
    fs::remove_all(run_lock);
    fs::remove_all(var_lock);
  }
}

TEST(Holders, AnotherProcessWithTheDeviceOpen) {
  const char* sandbox = std::getenv("LINEWATCHER_SANDBOX");
  ASSERT_TRUE(sandbox && std::string(sandbox) == "1") << "run only inside tools/sandbox";
  TestPty pty;
  struct stat device;
  ASSERT_EQ(stat(pty.slave_path.c_str(), &device), 0);
  EXPECT_FALSE(OpenInAnotherProcess(device));
  {
    const Fd ours = pty.OpenSlave();
    EXPECT_FALSE(OpenInAnotherProcess(device)) << "our own descriptors do not count";
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(fd >= 0 ? 0 : 1);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_TRUE(OpenInAnotherProcess(device));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_FALSE(OpenInAnotherProcess(device));
}

}  // namespace
}  // namespace lw
