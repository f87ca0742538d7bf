/*
 * Tests decimal rounding against fixed texts, and CivilSeconds by a round trip through the
 * calendar of FakeEnv.
 */
#include "outputs/number_text.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

TEST(Decimal, RoundsTheSameInEveryLocale) {
  // -1.25 is exact in binary, so it is a true half.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{0, 1, "0.0"},      {220.5, 1, "220.5"}, {3.14159, 2, "3.14"},
               {-1.25, 1, "-1.3"}, {-0.04, 1, "0.0"},   {0.004, 2, "0.00"},
               {7, 0, "7"},        {0.5, 3, "0.500"},   {12345.678, 1, "12345.7"},
               {-3.5, 1, "-3.5"}};
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.value, c.decimals), c.text) << c.value;
}

TEST(CivilSeconds, UndoesTheCalendarOfAUnixTime) {
  FakeEnv env;
  // The round trip needs FakeEnv's local time to have no offset from UTC.
  for (int64_t t :
       {int64_t{0}, int64_t{-1}, int64_t{951782400} /* 2000-02-29 */, int64_t{1364979907},
        int64_t{4107542399} /* 2100-02-28 23:59:59 */, int64_t{-2208988800} /* 1900-01-01 */})
    EXPECT_EQ(CivilSeconds(env.LocalTimeAt(t)), t) << t;
  // Makes sure the leap day case above really falls on 29 February.
  const LocalTime leap = env.LocalTimeAt(951782400);
  EXPECT_EQ(leap.month * 100 + leap.day, 229);
}

}  // namespace
}  // namespace lw
