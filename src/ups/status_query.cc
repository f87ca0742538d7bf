#include "ups/status_query.h"

#include "serial/command_exchange.h"

namespace lw {
namespace {

struct Field {
  size_t position;  // counted from 1
  size_t width;
  const char16_t* label;
  const char16_t* unit;
};

constexpr Field kFields[] = {
    {2, 5, u"I/P voltage         : ", u"V"},  {8, 5, u"I/P fault voltage   : ", u"V"},
    {14, 5, u"O/P voltage         : ", u"V"}, {20, 3, u"O/P current         : ", u"%"},
    {24, 4, u"O/P frequency       : ", u"Hz"}, {29, 4, u"Battery voltage     : ", u"V"},
    {34, 4, u"Temperature         : ", u"C"},
};

struct Bit {
  size_t position;
  const char16_t* label;
  std::u16string set;
  std::u16string clear;
};

const Bit kBits[] = {
    {39, u"UPS Status.Utility  : ", u"1=Fail !", u"0=Normal"},
    {40, u"UPS Status.Battery  : ", u"1=Low !", u"0=Normal"},
    {41, u"UPS Status.AVR      : ", u"1=Active !", u"0=Normal"},
    {42, u"UPS Status.UPS State: ", u"1=UPS Failed !", u"0=Normal"},
    {43, u"UPS Status.UPS Type : ", u"1=Line-Interactive", u"0=Online"},
    {44, u"UPS Status.Test     : ", u"1=In Progress", u"0=Not in Progress"},
    {45, u"UPS Status.Shutdown : ", u"1=Active", u"0=Not active"},
    {46, u"UPS Status.Beeper   : ", u"1=On", u"0=Off"},
};

constexpr size_t kBeeperPosition = 46;

// Character `position` (from 1) of the reply.
char16_t At(const std::u16string& reply, size_t position) { return reply[position - 1]; }

bool HasLayout(const std::u16string& reply) {
  return reply.size() >= kStatusReplyLength && At(reply, 1) == u'(' && At(reply, 7) == u' ' &&
         At(reply, 47) == u'\r';
}

}  // namespace

bool RequestUpsStatus(UpsContext& context, PortSession& session) {
  LogWriter& log = context.log;
  log.StatusReport.clear();
  context.BeeperOn = false;
  std::u16string reply;
  SendUpsCommand(context.env, log, session.port, u"Q1\r", reply);
  if (!HasLayout(reply)) return false;
  context.metrics.StatusAccepted(session.port_name, reply);

  log.WriteLog(u"IPPON UPS на порту \"" + session.port_name + u"\"", true);
  for (const Field& field : kFields)
    log.WriteLog(field.label + reply.substr(field.position - 1, field.width) + field.unit, true);
  log.WriteLog(u"UPS Status byte     : " + reply.substr(38, 8), true);
  for (const Bit& bit : kBits)
    log.WriteLog(bit.label + ChooseText(At(reply, bit.position) == u'1', bit.set, bit.clear), true);
  context.BeeperOn = At(reply, kBeeperPosition) == u'1';
  return true;
}

}  // namespace lw
