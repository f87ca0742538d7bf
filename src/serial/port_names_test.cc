#include "serial/port_names.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace lw {
namespace {

TEST(GetPortFileName, Table) {
  const struct {
    const char16_t* port;
    const char16_t* device;
  } cases[] = {
      {u"COM3", u"COM3"},
      {u"com3", u"COM3"},
      {u"COM9", u"COM9"},
      {u"COM10", u"\\\\.\\COM10"},
      {u"COM256", u"\\\\.\\COM256"},
      {u"COM09", u"COM09"},
      {u"COM010", u"\\\\.\\COM010"},
      {u"\\\\.\\com12", u"\\\\.\\COM12"},
      {u"\\\\.\\COM5", u"COM5"},
      {u"MYCOM4", u"COM4"},
      {u"12", u"\\\\.\\COM12"},
      {u"5", u"COM5"},
      {u"", u"COM"},
      {u"ttyS0", u"COMTTYS0"},
      {u"COM3:", u"COM3:"},
      {u"COM 12", u"\\\\.\\COM 12"},
      {u"COM12 ", u"COM12 "},
      {u"COM$A", u"\\\\.\\COM$A"},
      {u"COM0x10", u"\\\\.\\COM0X10"},
      {u"COM-12", u"COM-12"},
      {u"COM99999999999", u"COM99999999999"},
      {u"COMCOM3", u"COMCOM3"},
      {u"comé12", u"COMé12"},  // only ASCII letters change
  };
  for (const auto& c : cases) {
    const std::u16string device = GetPortFileName(c.port);
    EXPECT_EQ(device, c.device) << ToUtf8(c.port);
    EXPECT_EQ(GetPortFileName(device), device) << "again: " << ToUtf8(c.port);
    // The same name without the Windows prefix.
    const std::u16string_view bare = std::u16string_view(device).starts_with(u"\\\\.\\")
                                         ? std::u16string_view(device).substr(4)
                                         : std::u16string_view(device);
    EXPECT_EQ(ComName(c.port), bare) << ToUtf8(c.port);
  }
}

TEST(ReadPortNumber, Table) {
  const std::optional<int32_t> none;
  const struct {
    const char16_t* text;
    std::optional<int32_t> number;
  } cases[] = {
      {u"12", 12},
      {u"  12", 12},
      {u"+12", 12},
      {u"-12", -12},
      {u"007", 7},
      {u"2147483647", 2147483647},
      {u"2147483648", none},
      {u"-2147483648", INT32_MIN},
      {u"-2147483649", none},
      {u"$A", 10},
      {u"$a", 10},
      {u"X1f", 31},
      {u"0X10", 16},
      {u"-$10", -16},
      {u"$FFFFFFFF", -1},
      {u"$80000000", INT32_MIN},
      {u"$000000001", 1},  // leading zeros do not count
      {u"$100000000", none},
      {u"", none},
      {u"   ", none},
      {u"+", none},
      {u"$", none},
      {u"0X", none},
      {u"- 1", none},
      {u"12 ", none},
      {u"\t12", none},
      {u"1.0", none},
      {u"$G", none},
      {u"00X1", none},
      {u"+-1", none},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadPortNumber(c.text), c.number) << ToUtf8(c.text);
}

}  // namespace
}  // namespace lw
