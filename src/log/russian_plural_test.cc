/*
 * Checks the chosen noun form with a table of narrow-string counts, then once with UTF-16 text.
 */
#include "log/russian_plural.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace lw {
namespace {

TEST(RussianPlural, TheFormFollowsTheLastDigitsOfTheCount) {
  // The teens are tested before the last digit: 112 % 100 is 12, so it takes the `many` form
  // although it ends in 2, while 1002 % 100 is 2 and takes `few`.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "запусков"},   {1, "запуск"},     {2, "запуска"},    {4, "запуска"},   {5, "запусков"},
      {10, "запусков"},  {11, "запусков"},  {12, "запусков"},  {14, "запусков"}, {15, "запусков"},
      {20, "запусков"},  {21, "запуск"},    {22, "запуска"},   {25, "запусков"}, {101, "запуск"},
      {111, "запусков"}, {112, "запусков"}, {114, "запусков"}, {121, "запуск"},  {2016, "запусков"},
      {1002, "запуска"},
  };
  for (const auto& [n, word] : cases)
    EXPECT_STREQ(RussianPlural(n, "запуск", "запуска", "запусков"), word) << n;
  EXPECT_EQ(std::u16string(RussianPlural(3, u"запуск", u"запуска", u"запусков")), u"запуска");
}

}  // namespace
}  // namespace lw
