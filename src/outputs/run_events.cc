#include "outputs/run_events.h"

#include <algorithm>
#include <stdexcept>

#include "log/shown_bytes.h"
#include "ups/status_bits.h"
#include "ups/status_reply.h"
#include "ups/status_values.h"
#include "ups/ups_state.h"

namespace lw {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

const RunEventDefinition& Definition(std::u16string_view name) {
  for (const RunEventDefinition& definition : RunEventDefinitions())
    if (definition.name == name) return definition;
  // Only a run_events.txt that lost one of the program's events gets here.
  throw std::logic_error("no such run event");
}

// Text from outside as an insert: every control character (C0, DEL, C1)
// as \xHH, so that no insert can break a line of a log or end its string,
// and '%' too, so that Event Viewer can read no "%%<n>" in it as a
// parameter message to put there.
std::u16string Shown(std::u16string_view text) {
  std::u16string shown;
  for (char16_t c : text) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'%')
      shown += HexEscape(static_cast<uint8_t>(c));
    else
      shown += c;
  }
  return shown;
}

// A reply field, which a UPS sends in ASCII, as every output shows reply
// bytes, and then as any text from outside.
std::u16string ReplyText(std::u16string_view reply, ReplyField field) {
  return Shown(ShownBytes(FieldText(reply, field)));
}

// Each port once, in the order first tried; the empty name of a run
// without use_port is no port.
std::u16string PortList(const std::vector<std::u16string>& ports_tried) {
  std::vector<std::u16string> ports;
  for (const std::u16string& port : ports_tried)
    if (!port.empty() && std::find(ports.begin(), ports.end(), port) == ports.end())
      ports.push_back(port);
  if (ports.empty()) return u"нет";
  std::u16string list;
  for (const std::u16string& port : ports) list += (list.empty() ? u"" : u", ") + Shown(port);
  return list;
}

SystemEvent EventOf(std::u16string_view name, std::vector<std::u16string> inserts) {
  const RunEventDefinition& definition = Definition(name);
  SystemEvent event{definition.id, definition.level, std::move(inserts), {}};
  event.text = FilledText(definition.text, event.inserts);
  return event;
}

}  // namespace

std::u16string_view StateEventName(UpsState state) {
  switch (state) {
    case UpsState::kFailed: return u"ups_failed";
    case UpsState::kBatteryLow: return u"battery_low";
    case UpsState::kOnBattery: return u"on_battery";
    case UpsState::kMains: return u"mains";
    case UpsState::kNoAnswer: break;
  }
  return u"no_answer";
}

std::u16string FilledText(std::u16string_view text, const std::vector<std::u16string>& inserts) {
  const auto digit_at = [text](size_t i) { return i < text.size() && IsDigit(text[i]); };
  std::u16string filled;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%' || !digit_at(i + 1)) {
      filled += text[i];
      continue;
    }
    size_t number = text[++i] - u'0';
    if (digit_at(i + 1)) number = number * 10 + (text[++i] - u'0');
    if (number >= 1 && number <= inserts.size()) filled += inserts[number - 1];
  }
  return filled;
}

std::optional<SystemEvent> BeeperEvent(const std::optional<AcceptedStatus>& status,
                                       bool beeper_silenced) {
  // The bit read by the one rule that the report, the metrics and the page
  // show it by: a UPS that ignored the command still reads "1".
  if (!status || !beeper_silenced || BitIsSet(status->reply, kBeeperBit)) return std::nullopt;
  return EventOf(u"beeper_silenced", {Shown(status->port_name)});
}

SystemEvent StateEvent(const std::optional<AcceptedStatus>& status,
                       const std::vector<std::u16string>& ports_tried) {
  if (!status) return EventOf(StateEventName(UpsState::kNoAnswer), {PortList(ports_tried)});
  const std::u16string_view reply = status->reply;
  std::vector<std::u16string> inserts{Shown(status->port_name)};
  for (const StatusValue& value : kStatusValues)
    inserts.push_back(ReplyText(reply, value.field) + value.unit);
  inserts.push_back(ReplyText(reply, kStatusBitsField));
  return EventOf(StateEventName(StateOfReply(reply)), std::move(inserts));
}

SystemEvent PowerOffScheduledEvent(const std::u16string& time, const std::u16string& reason,
                                   const std::u16string& port) {
  return EventOf(u"power_off_scheduled", {time, reason, Shown(port)});
}

SystemEvent PowerOffCancelledEvent(const std::u16string& time, const std::u16string& port) {
  return EventOf(u"power_off_cancelled", {time, Shown(port)});
}

bool ReportEvents(Env& env, LogWriter& log, const std::vector<SystemEvent>& events) {
  for (const SystemEvent& event : events) {
    if (!env.ReportSystemEvent(event)) {
      log.WriteLog(kEventRefusedLine, false);
      return false;
    }
  }
  return true;
}

}  // namespace lw
