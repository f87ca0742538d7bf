// A line chart over time as inline SVG, drawn by the program: one <path>
// per series, lines broken where a value is missing or the entries lie far
// apart, a point that stands alone marked, spans on battery shaded, both
// axes labelled (times in local time) with a bounded number of labels.
// It takes the width it is shown at, its text keeping its size.
#ifndef LINEWATCHER_OUTPUTS_SVG_CHART_H_
#define LINEWATCHER_OUTPUTS_SVG_CHART_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"

namespace lw {

// The time line that all charts of a page share.
struct ChartTimes {
  std::vector<int64_t> times;      // ascending
  std::vector<bool> break_before;  // no line joins point i to point i-1
  std::vector<bool> on_battery;
  int64_t spacing = 0;  // the usual distance of two points; 0: unknown
};

// Points in time order: a line breaks where two points lie further apart
// than three times their usual spacing (the median of the distances).
// `times` must be ascending.
ChartTimes MakeChartTimes(std::vector<int64_t> times, std::vector<bool> on_battery);

struct ChartSeries {
  std::string label;                          // plain text of the program's own
  std::string css_class;                      // the style's class for its stroke
  std::vector<std::optional<double>> values;  // one for each time; none: a gap
};

using LocalTimeOf = std::function<LocalTime(int64_t)>;

// One <figure class="chart">: a caption with the title, the unit and the
// legend, then an <svg> with shaded spans, grid, tick labels and a path
// for each series (and a circle for each of its points that stands alone).
// The page's style gives the <svg> its width and margins (see PageStyle).
std::string SvgChart(const std::string& title, const std::string& unit, const ChartTimes& times,
                     const std::vector<ChartSeries>& series, const LocalTimeOf& local_time);

}  // namespace lw

#endif  // LINEWATCHER_OUTPUTS_SVG_CHART_H_
