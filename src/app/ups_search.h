// The search for the UPS: the named port, then the ports the system lists,
// then every COM1..COM256 that opens; the first that answers ends it.
#ifndef LINEWATCHER_APP_UPS_SEARCH_H_
#define LINEWATCHER_APP_UPS_SEARCH_H_

#include <string>
#include <vector>

#include "app/run_settings.h"
#include "ups/run_listener.h"
#include "ups/ups_context.h"

namespace lw {

// What the search found and did: the run's last accepted status (none
// when no UPS answered), every port it tried and whether the dialogue
// silenced the beeper. The context's request is filled from `settings`
// first. PortCandidates is the run's list.
RunFindings FindUps(UpsContext& context, const RunSettings& settings,
                    std::vector<std::u16string>& PortCandidates);

// The list for a log line: items joined by ","; an item holding '"', ','
// or a character of code 1..32 is quoted, its quotes doubled. A list of
// one empty item is "".
std::u16string CommaForm(const std::vector<std::u16string>& items);

}  // namespace lw

#endif  // LINEWATCHER_APP_UPS_SEARCH_H_
