// The status page: one self-contained HTML file in UTF-8 with the UPS's
// state now and over its history, charts drawn as inline SVG, no script and
// nothing loaded from elsewhere, under a content security policy that
// allows only its own style (named by its SHA-256).
#ifndef LINEWATCHER_OUTPUTS_STATUS_PAGE_HTML_H_
#define LINEWATCHER_OUTPUTS_STATUS_PAGE_HTML_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/page_history.h"
#include "outputs/svg_chart.h"
#include "ups/ups_state.h"

namespace lw {

// "dd.mm.yyyy hh:mm:ss", local time.
std::string DateTime(const LocalTimeOf& local_time, int64_t unix_seconds);

// What the top of the page says.
UpsState StateOf(const HistoryEntry& entry);
const char* StateWords(UpsState state);

// The table below the charts shows this many of the latest runs.
inline constexpr size_t kTableEntries = 20;

// The page for `history` (in the order of the runs; the last entry is the
// run that writes it), written at `written_at`; with `power_off_at`, the
// time the computer powers off, as this program scheduled it.
std::string StatusPageHtml(const std::vector<HistoryEntry>& history, int64_t written_at,
                           const LocalTimeOf& local_time,
                           std::optional<int64_t> power_off_at = std::nullopt);

// The page, at most `max_bytes` long: while it would be longer, the older
// half of `history` goes. Empty when even the last entry alone is too long.
std::string StatusPageHtmlWithin(std::vector<HistoryEntry>& history, int64_t written_at,
                                 const LocalTimeOf& local_time, size_t max_bytes,
                                 std::optional<int64_t> power_off_at = std::nullopt);

// The page's style sheet and the policy that names it.
const std::string& PageStyle();
std::string ContentSecurityPolicy();

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_STATUS_PAGE_HTML_H_
