// The UPS status reply: its layout, and where each value sits in it, for the
// report lines and the metrics alike. Positions count from 1, as the layout is told.
#ifndef LINEWATCHER_UPS_STATUS_REPLY_H_
#define LINEWATCHER_UPS_STATUS_REPLY_H_

#include <cstddef>
#include <string_view>

namespace lw {

// The whole reply: "(", the fields with a blank between each two, CR.
inline constexpr size_t kStatusReplyLength = 47;
inline constexpr size_t kOpeningPosition = 1;     // "("
inline constexpr size_t kFirstBlankPosition = 7;  // after the input voltage
inline constexpr size_t kEndPosition = 47;        // CR

struct ReplyField {
  size_t position;  // of the first character, counted from 1
  size_t width;
};

inline constexpr ReplyField kInputVoltageField{2, 5};
inline constexpr ReplyField kInputFaultVoltageField{8, 5};
inline constexpr ReplyField kOutputVoltageField{14, 5};
inline constexpr ReplyField kOutputLoadField{20, 3};
inline constexpr ReplyField kOutputFrequencyField{24, 4};
inline constexpr ReplyField kBatteryVoltageField{29, 4};
inline constexpr ReplyField kTemperatureField{34, 4};
// The eight status bits b7..b0; the last of them is the beeper's.
inline constexpr ReplyField kStatusBitsField{39, 8};

// The field's text in a reply of the whole layout.
inline std::u16string_view FieldText(std::u16string_view reply, ReplyField field) {
  return reply.substr(field.position - 1, field.width);
}

// True when `reply` has the layout: at least the reply's length, with "(",
// the first blank and CR where they belong. What follows CR is not looked at.
inline bool HasStatusReplyLayout(std::u16string_view reply) {
  return reply.size() >= kStatusReplyLength && reply[kOpeningPosition - 1] == u'(' &&
         reply[kFirstBlankPosition - 1] == u' ' && reply[kEndPosition - 1] == u'\r';
}

// True when status bit `bit` (0 for b7, the first sent) is "1"; anything
// else there counts as clear.
inline bool BitIsSet(std::u16string_view reply, size_t bit) {
  return FieldText(reply, kStatusBitsField)[bit] == u'1';
}

}  // namespace lw

#endif  // LINEWATCHER_UPS_STATUS_REPLY_H_
