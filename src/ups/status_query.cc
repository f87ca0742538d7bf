#include "ups/status_query.h"

#include <iterator>
#include <string_view>

#include "serial/command_exchange.h"
#include "ups/status_reply.h"

namespace lw {
namespace {

struct Field {
  ReplyField field;
  const char16_t* label;
  const char16_t* unit;
};

constexpr Field kFields[] = {
    {kInputVoltageField, u"I/P voltage         : ", u"V"},
    {kInputFaultVoltageField, u"I/P fault voltage   : ", u"V"},
    {kOutputVoltageField, u"O/P voltage         : ", u"V"},
    {kOutputLoadField, u"O/P current         : ", u"%"},
    {kOutputFrequencyField, u"O/P frequency       : ", u"Hz"},
    {kBatteryVoltageField, u"Battery voltage     : ", u"V"},
    {kTemperatureField, u"Temperature         : ", u"C"},
};

// The status bits b7..b0, in the order of kStatusBitsField.
struct Bit {
  const char16_t* label;
  std::u16string set;
  std::u16string clear;
};

const Bit kBits[] = {
    {u"UPS Status.Utility  : ", u"1=Fail !", u"0=Normal"},
    {u"UPS Status.Battery  : ", u"1=Low !", u"0=Normal"},
    {u"UPS Status.AVR      : ", u"1=Active !", u"0=Normal"},
    {u"UPS Status.UPS State: ", u"1=UPS Failed !", u"0=Normal"},
    {u"UPS Status.UPS Type : ", u"1=Line-Interactive", u"0=Online"},
    {u"UPS Status.Test     : ", u"1=In Progress", u"0=Not in Progress"},
    {u"UPS Status.Shutdown : ", u"1=Active", u"0=Not active"},
    {u"UPS Status.Beeper   : ", u"1=On", u"0=Off"},
};

}  // namespace

bool RequestUpsStatus(UpsContext& context, PortSession& session) {
  LogWriter& log = context.log;
  log.StartReport();
  context.BeeperOn = false;
  std::u16string reply;
  SendUpsCommand(context.env, log, session.port, u"Q1\r", reply);
  if (!HasStatusReplyLayout(reply)) return false;
  context.metrics.StatusAccepted(session.port_name, reply);

  log.WriteLog(u"IPPON UPS на порту \"" + session.port_name + u"\"", true);
  for (const Field& field : kFields)
    log.WriteLog(field.label + std::u16string(FieldText(reply, field.field)) + field.unit, true);
  log.WriteLog(u"UPS Status byte     : " + std::u16string(FieldText(reply, kStatusBitsField)),
               true);
  const std::u16string_view bits = FieldText(reply, kStatusBitsField);
  for (size_t i = 0; i < std::size(kBits); ++i)
    log.WriteLog(kBits[i].label + ChooseText(bits[i] == u'1', kBits[i].set, kBits[i].clear), true);
  context.BeeperOn = bits.back() == u'1';
  return true;
}

}  // namespace lw
