#include "command.h"

#include <algorithm>

namespace upssim {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A shutdown delay: digits with at most one '.', e.g. "05", ".5", "1.5".
bool IsDelay(std::string_view text) {
  const auto dots = std::count(text.begin(), text.end(), '.');
  const auto digits = std::count_if(text.begin(), text.end(), IsDigit);
  return dots <= 1 && digits > 0 && static_cast<std::size_t>(dots + digits) == text.size();
}

bool IsShutdown(std::string_view text) {
  if (!text.starts_with('S')) return false;
  text.remove_prefix(1);
  const auto r = text.find('R');
  if (r == std::string_view::npos) return IsDelay(text);
  return IsDelay(text.substr(0, r)) && AllDigits(text.substr(r + 1));
}

}  // namespace

Command Classify(std::string_view text) {
  if (text == "Q1") return Command::kStatus;
  if (text == "Q") return Command::kToggleBeeper;
  if (text == "T" || text == "TL") return Command::kStartTest;
  if (text.starts_with('T') && AllDigits(text.substr(1))) return Command::kStartTest;
  if (text == "CT") return Command::kCancelTest;
  if (text == "C") return Command::kCancelShutdown;
  if (text == "I") return Command::kIdentity;
  if (text == "F") return Command::kRatings;
  if (IsShutdown(text)) return Command::kShutdown;
  return Command::kUnknown;
}

}  // namespace upssim
