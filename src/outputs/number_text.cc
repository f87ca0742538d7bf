/*
 * Formats numbers and counts calendar seconds with integer arithmetic, so that no locale setting
 * has a say in the result.
 */
#include "outputs/number_text.h"

#include <cmath>

namespace lw {

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string Decimal(double value, int decimals) {
  long long unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  // Halves round away from zero: -1.25 with one decimal gives -13, so "-1.3". The sign is taken
  // after rounding, so -0.04 gives "0.0" without a minus.
  const long long scaled = std::llround(value * static_cast<double>(unit));
  const long long magnitude = scaled < 0 ? -scaled : scaled;
  std::string text = scaled < 0 ? "-" : "";
  text += std::to_string(magnitude / unit);
  if (decimals > 0) {
    const std::string fraction = std::to_string(magnitude % unit);
    text += '.';
    // Restores lost zeros: 220.05 with two decimals leaves 5, written "05".
    text.append(static_cast<size_t>(decimals) - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

int64_t CivilSeconds(const LocalTime& t) {
  // Days from 1970-01-01 to the date, proleptic Gregorian.
  const int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  // Division truncates towards zero, so negative years need the 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  // Years start in March here, which puts the leap day last.
  const int64_t day_of_year = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 1970-01-01 itself gives 4 * 146097 + 135080 = 719468, hence day 0.
  const int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace lw
