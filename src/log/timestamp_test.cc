/*
 * Compares whole timestamps with literal text and ties their length to the constant that log
 * readers use.
 */
#include "log/timestamp.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(FormatTimestamp, Table) {
  // The times are given from year to millisecond, so 2013, 4, 3 prints as 03.04.13.
  const struct {
    LocalTime time;
    char16_t separator;
    const char16_t* text;
  } cases[] = {
      {{2013, 4, 3, 9, 5, 7, 42}, u':', u"03.04.13 09:05:07:042"},
      {{2000, 1, 1, 0, 0, 0, 0}, u':', u"01.01.00 00:00:00:000"},
      {{1999, 12, 31, 23, 59, 59, 999}, u':', u"31.12.99 23:59:59:999"},
      {{2026, 6, 15, 13, 5, 0, 7}, u'.', u"15.06.26 13.05.00.007"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatTimestamp(c.time, c.separator), c.text) << "case " << (&c - cases);
    // 21 characters and the blank after them make 22.
    EXPECT_EQ(FormatTimestamp(c.time, c.separator).size() + 1, kStampedLineMessageStart);
  }
}

}  // namespace
}  // namespace lw
