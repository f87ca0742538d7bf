// The "Q1" status query: a fixed 47-character reply, spelled out as the
// 17 lines of the status report.
#ifndef LINEWATCHER_UPS_STATUS_QUERY_H_
#define LINEWATCHER_UPS_STATUS_QUERY_H_

#include <optional>
#include <string>

#include "ups/status_reply.h"
#include "ups/ups_context.h"

namespace lw {

// Empties the status report, asks for the status and, when the reply has
// the layout, has the run's status accept it and writes the report.
// Answers the reply it accepted; nothing when the reply had not the layout.
std::optional<std::u16string> RequestUpsStatus(UpsContext& context, PortSession& session);

inline const std::u16string& ChooseText(bool flag, const std::u16string& if_true,
                                        const std::u16string& if_false) {
  return flag ? if_true : if_false;
}

}  // namespace lw

#endif  // LINEWATCHER_UPS_STATUS_QUERY_H_
