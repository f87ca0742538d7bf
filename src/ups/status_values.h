// The seven measured values of the status reply, in the order it sends
// them: the status report and the status page both name them from here.
#ifndef LINEWATCHER_UPS_STATUS_VALUES_H_
#define LINEWATCHER_UPS_STATUS_VALUES_H_

#include <cstddef>

#include "ups/status_reply.h"

namespace lw {

struct StatusValue {
  ReplyField field;
  const char16_t* label;  // the report's English label, e.g. "I/P voltage"
  const char16_t* unit;   // as the report writes it after the value
  const char16_t* name;   // what it is, in the guide's Russian words
};

inline constexpr StatusValue kStatusValues[] = {
    {kInputVoltageField, u"I/P voltage", u"V", u"входное напряжение сети"},
    {kInputFaultVoltageField, u"I/P fault voltage", u"V", u"напряжение сети при последнем сбое"},
    {kOutputVoltageField, u"O/P voltage", u"V", u"выходное напряжение"},
    {kOutputLoadField, u"O/P current", u"%", u"нагрузка, процент от номинальной"},
    {kOutputFrequencyField, u"O/P frequency", u"Hz", u"выходная частота"},
    {kBatteryVoltageField, u"Battery voltage", u"V", u"напряжение батареи"},
    {kTemperatureField, u"Temperature", u"C", u"температура внутри UPS"},
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_STATUS_VALUES_H_
