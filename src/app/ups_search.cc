#include "app/ups_search.h"

#include "app/options.h"
#include "serial/port_discovery.h"
#include "ups/ups_dialogue.h"

namespace lw {
namespace {

bool NeedsQuotes(const std::u16string& item) {
  for (char16_t c : item)
    if (c == u'"' || c == u',' || (c >= 1 && c <= 32)) return true;
  return false;
}

bool TryEach(UpsContext& context, const std::vector<std::u16string>& names) {
  for (const std::u16string& name : names)
    if (GetUpsStatus(context, name)) return true;
  return false;
}

}  // namespace

std::u16string CommaForm(const std::vector<std::u16string>& items) {
  if (items.size() == 1 && items[0].empty()) return u"\"\"";
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += u',';
    if (!NeedsQuotes(items[i])) {
      text += items[i];
      continue;
    }
    text += u'"';
    for (char16_t c : items[i]) text += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
    text += u'"';
  }
  return text;
}

bool FindUps(UpsContext& context, const RunSettings& settings,
             std::vector<std::u16string>& PortCandidates) {
  context.request = UpsRequest{BeeperOffRequested(settings), settings.ups_command};
  PortDiscovery discovery{context.env, context.ports, context.log};
  bool found = GetUpsStatus(context, settings.use_port);
  if (!found) {
    GetSerialPortNamesFromRegistry(discovery, &PortCandidates);
    context.log.WriteLog(
        u"Из реестра системы получены порты: \"" + CommaForm(PortCandidates) + u"\"", false);
    found = TryEach(context, PortCandidates);
  }
  if (!found) {
    PortCandidates.clear();
    GetSerialPortNamesByProbing(discovery, &PortCandidates);
    context.log.WriteLog(u"Перебором получены порты: \"" + CommaForm(PortCandidates) + u"\"",
                         false);
    found = TryEach(context, PortCandidates);
  }
  if (!found) context.log.WriteLog(u"UPS не найден!", false);
  return found;
}

}  // namespace lw
