#include "ups/reply_number.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(DecimalOf, NumbersAndNearMisses) {
  const struct {
    const char16_t* field;
    int shift;
    const char* expected;  // nullptr: no number
  } cases[] = {
      {u"220.5", 0, "220.5"},
      {u"000.0", 0, "0"},
      {u"13.60", 0, "13.6"},
      {u"-5.0", 0, "-5"},
      {u"-0.0", 0, "0"},
      {u"5.", 0, "5"},
      {u".5", 0, "0.5"},
      {u"-.5", 0, "-0.5"},
      {u"0042", 0, "42"},
      {u"012", 2, "0.12"},
      {u"100", 2, "1"},
      {u"1.5", 2, "0.015"},
      {u"-5", 2, "-0.05"},
      {u"000", 2, "0"},
      {u"250", 2, "2.5"},
      {u"--.-", 0, nullptr},
      {u"", 0, nullptr},
      {u".", 0, nullptr},
      {u"-", 0, nullptr},
      {u"-.", 0, nullptr},
      {u"1.2.3", 0, nullptr},
      {u" 12", 0, nullptr},
      {u"12 ", 0, nullptr},
      {u"+12", 0, nullptr},
      {u"1e3", 0, nullptr},
      {u"5-", 0, nullptr},
      {u"50,0", 0, nullptr},
      {u"\u0665\u0660", 0, nullptr},  // Arabic-Indic digits are no digits here
  };
  for (const auto& c : cases) {
    const std::optional<std::string> value = DecimalOf(c.field, c.shift);
    if (c.expected)
      EXPECT_EQ(value, std::optional<std::string>(c.expected)) << "case " << (&c - cases);
    else
      EXPECT_FALSE(value.has_value()) << "case " << (&c - cases) << ": " << *value;
    // The charts read the same number, or none.
    if (c.shift == 0) {
      EXPECT_EQ(NumberOf(c.field),
                c.expected ? std::optional<double>(std::stod(c.expected)) : std::nullopt)
          << "case " << (&c - cases);
    }
  }
}

}  // namespace
}  // namespace lw
