// A value field of the status reply read as a number, for everything that
// shows the values as numbers (the metrics file, the status page's charts).
#ifndef LINEWATCHER_UPS_REPLY_NUMBER_H_
#define LINEWATCHER_UPS_REPLY_NUMBER_H_

#include <optional>
#include <string>
#include <string_view>

namespace lw {

// The field divided by 10^`shift`, as decimal text: only digits with at
// most one "." and an optional leading "-" (and at least one digit) are a
// number. Written in its shortest form ("000.0" gives "0", "012" with a
// shift of 2 gives "0.12"); nothing for any other field, such as "--.-".
std::optional<std::string> DecimalOf(std::u16string_view field, int shift = 0);

// The same number as a double; nothing where DecimalOf gives nothing.
std::optional<double> NumberOf(std::u16string_view field);

}  // namespace lw

#endif  // LINEWATCHER_UPS_REPLY_NUMBER_H_
