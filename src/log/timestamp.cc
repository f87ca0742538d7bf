/*
 * Builds the fixed-width timestamp of a log line field by field, padding with zeros: 8 characters
 * of date, a blank and 12 of time.
 */
#include "log/timestamp.h"

namespace lw {
namespace {

// Fills from the right, so 42 at width 3 gives "042". Digits that do not fit are dropped on the
// left.
void AppendDigits(std::u16string& out, int value, int width) {
  std::u16string digits(static_cast<size_t>(width), u'0');
  for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10)
    digits[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
  out += digits;
}

}  // namespace

std::u16string FormatTimestamp(const LocalTime& time, char16_t separator) {
  std::u16string out;
  AppendDigits(out, time.day, 2);
  out += u'.';
  AppendDigits(out, time.month, 2);
  out += u'.';
  AppendDigits(out, time.year % 100, 2);
  out += u' ';
  AppendDigits(out, time.hour, 2);
  out += separator;
  AppendDigits(out, time.minute, 2);
  out += separator;
  AppendDigits(out, time.second, 2);
  out += separator;
  AppendDigits(out, time.millisecond, 3);
  return out;
}

}  // namespace lw
