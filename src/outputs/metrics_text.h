// The UPS status as Prometheus metrics: the text exposition format 0.0.4
// that textfile collectors read (UTF-8 without a byte-order mark, LF line
// ends, a HELP and a TYPE line ahead of each metric's samples).
#ifndef LINEWATCHER_OUTPUTS_METRICS_TEXT_H_
#define LINEWATCHER_OUTPUTS_METRICS_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ups/run_status.h"

namespace lw {

// A label value in UTF-8 with backslash, double quote and line feed escaped.
std::string LabelValue(std::u16string_view value);

// The `port` label of a port name: a COMn name (COM and digits, also as
// \\.\COMn) in upper case, since in any letter case it is the same port
// and a change of spelling must not split the series; any other name, such
// as a Linux device path, as given.
std::u16string PortLabel(std::u16string_view port_name);

// The whole file for one run: whether it found a UPS and when the file was
// written; with a status, that status's values and bits labelled with its
// port. A field that is no number leaves its metric out.
std::string MetricsText(const std::optional<AcceptedStatus>& status, int64_t written_at);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_METRICS_TEXT_H_
