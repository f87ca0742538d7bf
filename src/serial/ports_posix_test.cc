#include "serial/ports_posix.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(PosixPorts, DeviceNamesMapThroughTheTable) {
  const std::optional<std::string> none;
  const struct {
    const char16_t* device_name;
    std::optional<std::string> path;
  } cases[] = {
      {u"COM1", "/dev/ttyS0"},
      {u"COM9", "/dev/ttyS8"},
      {u"COM32", "/dev/ttyS31"},
      {u"COM33", "/dev/ttyUSB0"},
      {u"COM64", "/dev/ttyUSB31"},
      {u"COM65", "/dev/ttyACM0"},
      {u"COM97", "/dev/ttyAMA0"},
      {u"COM128", "/dev/ttyAMA31"},
      {u"COM$A", "/dev/ttyS9"},
      {u"/dev/pts/7", "/dev/pts/7"},
      {u"COM129", none},
      {u"COM0", none},
      {u"COM-1", none},
      {u"COM", none},
      {u"COMTTYS0", none},
      {u"COM3:", none},
      {u"LPT1", none},
      // Only Windows names a port \\.\COM12; here it is a path's name.
      {u"\\\\.\\COM12", none},
      // A path keeps its bytes, also those that are no text in the locale.
      {u"/dev/port-\xDCFF", "/dev/port-\xFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DevicePathFor(c.device_name), c.path) << c.path.value_or("-");
}

TEST(PosixPorts, KernelNamesGiveComNumbers) {
  const std::optional<int> none;
  const struct {
    const char* tty;
    std::optional<int> com;
  } cases[] = {
      {"ttyS0", 1},     {"ttyS31", 32},   {"ttyUSB0", 33},   {"ttyUSB2", 35},
      {"ttyACM31", 96}, {"ttyAMA0", 97},  {"ttyS32", none},  {"ttyS01", none},
      {"tty0", none},   {"ttyUSB", none}, {"console", none}, {"ttyS1x", none},
  };
  for (const auto& c : cases) EXPECT_EQ(ComNumberForTty(c.tty), c.com) << c.tty;
}

}  // namespace
}  // namespace lw
