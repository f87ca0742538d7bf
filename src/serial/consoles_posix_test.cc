#include "serial/consoles_posix.h"

#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lw {
namespace {

namespace fs = std::filesystem;

// A /sys/class/tty of our own: `active` lists the consoles; each name
// listed gets a `dev` file, unless it is "gone".
fs::path FakeSysClassTty(const std::string& active) {
  const fs::path root = fs::temp_directory_path() / ("lw-consoles-" + std::to_string(getpid()));
  fs::remove_all(root);
  const struct {
    const char* name;
    const char* dev;
  } devices[] = {{"console", "5:1"},
                 {"tty0", "4:0"},
                 {"ttyS0", "4:64"},
                 {"ttyAMA0", "204:64"},
                 {"ttyUSB1", "188:1"}};
  for (const auto& d : devices) {
    fs::create_directories(root / d.name);
    std::ofstream(root / d.name / "dev") << d.dev << "\n";
  }
  std::ofstream(root / "console" / "active") << active;
  return root;
}

TEST(KernelConsoles, KnownByTheirNumberFromTheActiveList) {
  const struct {
    const char* active;
    unsigned major_number, minor_number;
    bool console;
  } cases[] = {
      {"tty0 ttyS0\n", 4, 64, true},
      {"tty0 ttyS0\n", 4, 0, true},
      {"tty0 ttyS0\n", 5, 1, true},
      {"tty0 ttyS0\n", 4, 65, false},
      {"tty0 ttyS0\n", 188, 1, false},
      {"ttyAMA0\n", 204, 64, true},
      {"ttyAMA0\n", 4, 64, false},
      {"gone ttyUSB1", 188, 1, true},
      {"", 4, 64, false},
      {"", 5, 1, true},
  };
  for (const auto& c : cases) {
    const fs::path root = FakeSysClassTty(c.active);
    EXPECT_EQ(IsKernelConsole(makedev(c.major_number, c.minor_number), root), c.console)
        << c.active << c.major_number << ":" << c.minor_number;
    fs::remove_all(root);
  }
  // No sysfs at all: nothing is known to be a console.
  EXPECT_FALSE(IsKernelConsole(makedev(4, 64), "/nonexistent/sys/class/tty"));
}

}  // namespace
}  // namespace lw
