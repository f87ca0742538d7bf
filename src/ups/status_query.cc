#include "ups/status_query.h"

#include <string_view>

#include "serial/command_exchange.h"
#include "ups/status_bits.h"
#include "ups/status_values.h"

namespace lw {
namespace {

// A report line's label in its column: "I/P voltage         : ".
std::u16string ReportLabel(std::u16string_view label) {
  std::u16string column(label);
  column.resize(20, u' ');
  return column + u": ";
}

// "UPS Status.Utility  : ": a status bit's label as its line starts.
std::u16string ReportLabel(const StatusBit& bit) {
  return ReportLabel(u"UPS Status." + std::u16string(bit.label));
}

}  // namespace

std::optional<std::u16string> RequestUpsStatus(UpsContext& context, PortSession& session) {
  LogWriter& log = context.log;
  log.StartReport();
  std::u16string reply;
  SendUpsCommand(context.env, log, session.port, u"Q1\r", reply);
  if (!HasStatusReplyLayout(reply)) return std::nullopt;
  context.status.Accept(session.port_name, reply);

  log.WriteLog(u"IPPON UPS на порту \"" + session.port_name + u"\"", true);
  for (const StatusValue& value : kStatusValues)
    log.WriteLog(
        ReportLabel(value.label) + std::u16string(FieldText(reply, value.field)) + value.unit,
        true);
  log.WriteLog(ReportLabel(u"UPS Status byte") + std::u16string(FieldText(reply, kStatusBitsField)),
               true);
  for (size_t i = 0; i < kStatusBitCount; ++i)
    log.WriteLog(ReportLabel(kStatusBits[i]) +
                     ChooseText(BitIsSet(reply, i), kStatusBits[i].set, kStatusBits[i].clear),
                 true);
  return reply;
}

}  // namespace lw
