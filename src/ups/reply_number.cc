#include "ups/reply_number.h"

#include <charconv>

namespace lw {
namespace {

std::string TrimZeros(std::string whole, std::string fraction, bool negative) {
  whole.erase(0, whole.find_first_not_of('0'));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (whole.empty()) whole.push_back('0');
  std::string text = fraction.empty() ? whole : whole + "." + fraction;
  return negative && text != "0" ? "-" + text : text;
}

}  // namespace

std::optional<std::string> DecimalOf(std::u16string_view field, int shift) {
  const bool negative = !field.empty() && field.front() == u'-';
  if (negative) field.remove_prefix(1);
  std::string whole;
  std::string fraction;
  bool point = false;
  for (char16_t c : field) {
    if (c == u'.' && !point) {
      point = true;
    } else if (c >= u'0' && c <= u'9') {
      (point ? fraction : whole).push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Dividing by 10^shift moves the last `shift` digits of the whole part
  // behind the point; exact, where a double would round.
  const size_t moved = static_cast<size_t>(shift);
  if (whole.size() < moved) whole.insert(0, moved - whole.size(), '0');
  fraction.insert(0, whole, whole.size() - moved, moved);
  whole.resize(whole.size() - moved);
  return TrimZeros(whole, fraction, negative);
}

std::optional<double> NumberOf(std::u16string_view field) {
  const std::optional<std::string> text = DecimalOf(field);
  if (!text) return std::nullopt;
  // from_chars reads the same in every locale.
  double value = 0;
  std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

}  // namespace lw
