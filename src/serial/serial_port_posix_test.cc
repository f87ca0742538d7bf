// The POSIX serial layer against the UPS simulator on a pseudo-terminal.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log/fake_log_run.h"
#include "platform/fake_env.h"
#include "platform/text.h"
#include "serial/command_exchange.h"
#include "serial/serial_port.h"
#include "serial/test_pty.h"

extern char** environ;

namespace lw {
namespace {

// The real OS, with the console echo of the log kept out of the test's output.
class QuietEnv : public EnvWrapper {
 public:
  QuietEnv() : EnvWrapper(SystemEnv()) {}
  bool WriteStandardOutput(const std::string&) override { return true; }
};

// upssim in the background; its pty path is what it prints first.
class Simulator {
 public:
  explicit Simulator(std::vector<std::string> options) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> args{UPSSIM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char c;
    while (text.find("ready\n") == std::string::npos && read(out[0], &c, 1) == 1) text += c;
    close(out[0]);
    path_ = text.substr(0, text.find('\n'));
  }
  ~Simulator() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::u16string path() const { return Widen(path_); }

 private:
  pid_t pid_ = -1;
  std::string path_;
};

const std::u16string kStatus = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r";

struct PosixPortTest : ::testing::Test, FakeLogRun<QuietEnv> {
  void SetUp() override {
    const char* sandbox = std::getenv("LINEWATCHER_SANDBOX");
    ASSERT_TRUE(sandbox && std::string(sandbox) == "1") << "run only inside tools/sandbox";
  }

  std::unique_ptr<SerialPort> OpenConfigured(const std::u16string& path) {
    auto port = SystemSerialPorts().Open(path);
    if (port) {
      EXPECT_TRUE(port->ReadLineSettings());
      EXPECT_TRUE(port->WriteLineSettings({2400}));
      EXPECT_TRUE(port->SetQueueSizes(1024, 1024));
      EXPECT_TRUE(port->ReadTimeouts());
      EXPECT_TRUE(port->WriteTimeouts({20, 20, 20, 10000}));
      EXPECT_TRUE(port->Purge());
    }
    return port;
  }

  std::u16string Exchange(SerialPort& port, const std::u16string& command = u"Q1\r") {
    std::u16string reply;
    SendUpsCommand(env, log, port, command, reply);
    return reply;
  }
};

TEST(PosixPorts, PortNameGoesStraightToItsDeviceName) {
  SerialPorts& ports = SystemSerialPorts();
  EXPECT_EQ(ports.DeviceNameFor(u"com12"), u"COM12");  // no Windows prefix on the way
  EXPECT_EQ(ports.DeviceNameFor(u"COM3"), u"COM3");
  EXPECT_EQ(ports.DeviceNameFor(u"/dev/pts/7"), u"/dev/pts/7");
}

TEST_F(PosixPortTest, ReplyCollectedWholeOrCutAtALongGap) {
  const struct {
    std::vector<std::string> options;
    std::u16string first, second;
  } cases[] = {
      {{}, kStatus, u""},                                             // paced at 2400 baud
      {{"--gap", "30"}, kStatus, u""},                                // a short gap is bridged
      {{"--gap", "200"}, kStatus.substr(0, 20), kStatus.substr(20)},  // a long one is not
      {{"--late", "250"}, u"", kStatus},                              // late: left for the next
  };
  for (const auto& c : cases) {
    Simulator ups(c.options);
    auto port = OpenConfigured(ups.path());
    ASSERT_TRUE(port) << c.options.size();
    EXPECT_EQ(Exchange(*port), c.first) << (c.options.empty() ? "paced" : c.options[0]);
    env.Sleep(400);
    // What is left of the reply opens the next exchange: a blank command
    // that the simulator echoes.
    std::u16string next = Exchange(*port, u" \r");
    EXPECT_EQ(next.substr(0, c.second.size()), c.second)
        << (c.options.empty() ? "paced" : c.options[0]);
  }
}

TEST_F(PosixPortTest, HangUpMidReplyEndsTheExchange) {
  Simulator ups({"--hangup-after", "1", "--hangup-bytes", "20"});
  auto port = OpenConfigured(ups.path());
  ASSERT_TRUE(port);
  // The kernel may drop what was still queued when the line went down.
  const std::u16string reply = Exchange(*port);
  EXPECT_EQ(reply, kStatus.substr(0, reply.size()));
  EXPECT_LE(reply.size(), 20u);
  int failure_lines = 0;
  for (const auto& line : log.ActivityLog())
    if (line.find(u"Ошибка") != std::u16string::npos) ++failure_lines;
  EXPECT_GE(failure_lines, 1);
  EXPECT_LE(failure_lines, 5);
  EXPECT_NE(log.ActivityLog()[log.ActivityLog().size() - 2].find(u"прерван"), std::u16string::npos);
}

TEST_F(PosixPortTest, OpenIsExclusiveAndReleasedOnClose) {
  Simulator ups({});
  {
    auto first = SystemSerialPorts().Open(ups.path());
    ASSERT_TRUE(first);
    EXPECT_FALSE(SystemSerialPorts().Open(ups.path()));
  }
  auto again = OpenConfigured(ups.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(Exchange(*again), kStatus);
}

// A line as a terminal program leaves it: 9600 baud, canonical, echo.
termios TerminalSettings(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  t.c_lflag |= ICANON | ECHO;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd, TCSANOW, &t);
  tcgetattr(fd, &t);
  return t;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

termios SettingsOf(const TestPty& pty) {
  const Fd look = pty.OpenSlave();
  termios t{};
  tcgetattr(look.get(), &t);
  return t;
}

bool ExclusiveFlag(int fd) {
  int flag = 0;
  return ioctl(fd, TIOCGEXCL, &flag) == 0 && flag != 0;
}

TEST_F(PosixPortTest, LineHeldInThisProcessIsLeftAlone) {
  // Holders within this process, which the look at other processes skips:
  // each rule is met on its own.
  const struct {
    const char* how;
    bool exclusive_flag, lock;
  } cases[] = {{"exclusive flag, no lock", true, false}, {"lock, no flag", false, true}};
  for (const auto& c : cases) {
    TestPty pty;
    const Fd holder = pty.OpenSlave();
    const termios before = TerminalSettings(holder.get());
    if (c.exclusive_flag) {
      ASSERT_EQ(ioctl(holder.get(), TIOCEXCL), 0) << c.how;
    }
    if (c.lock) {
      ASSERT_EQ(flock(holder.get(), LOCK_EX | LOCK_NB), 0) << c.how;
    }
    EXPECT_FALSE(SystemSerialPorts().Open(Widen(pty.slave_path))) << c.how;
    EXPECT_EQ(errno, EBUSY) << c.how;
    termios after{};
    tcgetattr(holder.get(), &after);
    EXPECT_TRUE(SameSettings(before, after)) << c.how;
    EXPECT_EQ(ExclusiveFlag(holder.get()), c.exclusive_flag) << c.how;
  }
}

TEST_F(PosixPortTest, ClosePutsBackTheSettingsFoundAndTheFlag) {
  TestPty pty;
  const termios found = TerminalSettings(pty.OpenSlave().get());
  {
    auto port = OpenConfigured(Widen(pty.slave_path));
    ASSERT_TRUE(port);
    const termios in_use = SettingsOf(pty);
    EXPECT_EQ(cfgetospeed(&in_use), static_cast<speed_t>(B2400));
    EXPECT_EQ(in_use.c_lflag & (ICANON | ECHO), 0u);
  }
  EXPECT_TRUE(SameSettings(SettingsOf(pty), found));
  EXPECT_FALSE(ExclusiveFlag(pty.OpenSlave().get()));
}

// The frame goes to the line as given. A pseudo-terminal keeps 8 data bits
// and no parity whatever it is told, so the speed and the stop bits show.
TEST_F(PosixPortTest, SpeedAndStopBitsAsGiven) {
  TestPty pty;
  auto port = SystemSerialPorts().Open(Widen(pty.slave_path));
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->ReadLineSettings());
  const struct {
    LineSettings line;
    speed_t speed;
    bool two_stop_bits;
  } cases[] = {
      {{9600, 8, LineSettings::Parity::kNone, LineSettings::StopBits::kTwo}, B9600, true},
      {{2400, 8, LineSettings::Parity::kNone, LineSettings::StopBits::kOne}, B2400, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(port->WriteLineSettings(c.line)) << c.line.baud;
    const termios now = SettingsOf(pty);
    EXPECT_EQ(cfgetospeed(&now), c.speed) << c.line.baud;
    EXPECT_EQ((now.c_cflag & CSTOPB) != 0, c.two_stop_bits) << c.line.baud;
  }
}

TEST_F(PosixPortTest, WriteThatNeverLeavesFails) {
  // Nobody reads the master: once the pty's buffers are full, nothing more
  // leaves, and the write gives up when its bound (here a short one) ends.
  TestPty pty;
  auto port = OpenConfigured(Widen(pty.slave_path));
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->WriteTimeouts({20, 20, 20, 200}));
  EXPECT_FALSE(port->Write(std::string(1 << 20, 'x')));
  EXPECT_EQ(errno, ETIMEDOUT);
}

TEST_F(PosixPortTest, ThingsThatAreNoPort) {
  EXPECT_FALSE(SystemSerialPorts().Open(u"/nonexistent/tty"));
  auto not_a_tty = SystemSerialPorts().Open(u"/dev/null");
  ASSERT_TRUE(not_a_tty);
  EXPECT_FALSE(not_a_tty->ReadLineSettings());  // fails at "get settings"
}

}  // namespace
}  // namespace lw
