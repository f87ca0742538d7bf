/*
 * Looks for a UPS in three stages and stops at the first port that answers. Every attempt goes
 * through Try, which adds to one RunFindings shared by all stages, so the result covers failed
 * attempts too. PortCandidates holds the list of the latest stage that ran.
 */
#include "app/ups_search.h"

#include "app/options.h"
#include "serial/port_discovery.h"
#include "ups/ups_dialogue.h"

namespace lw {
namespace {

bool NeedsQuotes(const std::u16string& item) {
  // Code 0 is left out of the range, so an item holding only that character stays unquoted.
  for (char16_t c : item)
    if (c == u'"' || c == u',' || (c >= 1 && c <= 32)) return true;
  return false;
}

// One dialogue, noted in `found`; true when the UPS answered.
bool Try(UpsContext& context, const std::u16string& name, RunFindings& found) {
  found.ports_tried.push_back(name);
  const DialogueOutcome outcome = GetUpsStatus(context, name);
  // The OR keeps an earlier true when a later port reports false.
  found.beeper_silenced = found.beeper_silenced || outcome.beeper_silenced;
  return outcome.answered;
}

bool TryEach(UpsContext& context, const std::vector<std::u16string>& names, RunFindings& found) {
  for (const std::u16string& name : names)
    if (Try(context, name, found)) return true;
  return false;
}

}  // namespace

std::u16string CommaForm(const std::vector<std::u16string>& items) {
  // Without this case a list of one empty item would read the same as an empty list.
  if (items.size() == 1 && items[0].empty()) return u"\"\"";
  std::u16string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += u',';
    if (!NeedsQuotes(items[i])) {
      text += items[i];
      continue;
    }
    text += u'"';
    // An inner quote becomes two, so a"b is written as "a""b".
    for (char16_t c : items[i]) text += c == u'"' ? std::u16string(u"\"\"") : std::u16string(1, c);
    text += u'"';
  }
  return text;
}

RunFindings FindUps(UpsContext& context, const RunSettings& settings,
                    std::vector<std::u16string>& PortCandidates) {
  context.request = UpsRequest{BeeperOffRequested(settings), settings.ups_command};
  PortDiscovery discovery{context.env, context.ports, context.log};
  RunFindings findings;
  // The named port is tried even when the setting is empty, so ports_tried is never empty.
  bool found = Try(context, settings.use_port, findings);
  if (!found) {
    GetSerialPortNamesFromRegistry(discovery, &PortCandidates);
    context.log.WriteLog(
        u"Из реестра системы получены порты: \"" + CommaForm(PortCandidates) + u"\"", false);
    found = TryEach(context, PortCandidates, findings);
  }
  if (!found) {
    // Starts the probed list afresh, so a silent listed port is tried again only if probing finds
    // it too.
    PortCandidates.clear();
    GetSerialPortNamesByProbing(discovery, &PortCandidates);
    context.log.WriteLog(u"Перебором получены порты: \"" + CommaForm(PortCandidates) + u"\"",
                         false);
    found = TryEach(context, PortCandidates, findings);
  }
  if (!found) context.log.WriteLog(u"UPS не найден!", false);
  findings.last_status = context.status.last();
  return findings;
}

}  // namespace lw
