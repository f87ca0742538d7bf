#include "ups/status_query.h"

#include <string_view>

#include "serial/command_exchange.h"
#include "ups/status_bits.h"
#include "ups/status_values.h"

namespace lw {

bool RequestUpsStatus(UpsContext& context, PortSession& session) {
  LogWriter& log = context.log;
  log.StartReport();
  context.BeeperOn = false;
  std::u16string reply;
  SendUpsCommand(context.env, log, session.port, u"Q1\r", reply);
  if (!HasStatusReplyLayout(reply)) return false;
  context.metrics.StatusAccepted(session.port_name, reply);
  context.page.StatusAccepted(session.port_name, reply);

  log.WriteLog(u"IPPON UPS на порту \"" + session.port_name + u"\"", true);
  for (const StatusValue& value : kStatusValues)
    log.WriteLog(ReportLabel(value.label) + std::u16string(FieldText(reply, value.field)) +
                     value.unit,
                 true);
  log.WriteLog(ReportLabel(u"UPS Status byte") + std::u16string(FieldText(reply, kStatusBitsField)),
               true);
  const std::u16string_view bits = FieldText(reply, kStatusBitsField);
  for (size_t i = 0; i < kStatusBitCount; ++i)
    log.WriteLog(ReportLabel(kStatusBits[i]) +
                     ChooseText(bits[i] == u'1', kStatusBits[i].set, kStatusBits[i].clear),
                 true);
  context.BeeperOn = bits[kBeeperBit] == u'1';
  return true;
}

}  // namespace lw
