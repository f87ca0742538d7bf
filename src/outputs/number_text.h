// Numbers and local times as the outputs write them: digits and a point,
// the same in every locale, whatever the C library would make of them.
#ifndef LINEWATCHER_OUTPUTS_NUMBER_TEXT_H_
#define LINEWATCHER_OUTPUTS_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

#include "platform/env.h"

namespace lw {

// `value` with `decimals` digits after the point (and "-" when below zero),
// the same in every locale.
std::string Decimal(double value, int decimals);

// The last two digits of 0 <= n, as in "09".
std::string TwoDigits(int n);

// Seconds from 1970-01-01 to the local date and time, as if it were UTC.
int64_t CivilSeconds(const LocalTime& t);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_NUMBER_TEXT_H_
