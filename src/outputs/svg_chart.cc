#include "outputs/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "outputs/number_text.h"

namespace lw {
namespace {

// The chart is drawn at the width it is shown at: the outer <svg> has no
// viewBox, so its text keeps its CSS size on any screen. Heights are CSS
// pixels; across, everything stands at a percentage of the plot's width
// (the <svg> itself; its margins hold the value labels), and the lines,
// whose path data cannot take percentages, sit in an inner <svg> whose
// 0..100 stretches over that width.
constexpr double kHeight = 190;
constexpr double kTop = 10;
constexpr double kBottom = 150;
// A time label no closer to either end than this (in percent), so that it
// stays on the chart's margin at a phone's width too.
constexpr double kLabelEdge = 5;
// However far apart the times or values lie, an axis gets no more labels
// than fit along it.
constexpr int kMaxTicks = 24;
// The radius of a point drawn alone, with no line through it.
constexpr double kPointRadius = 3;
// A span on battery is shaded at least this wide (percent), however short.
constexpr double kMinShadeHalf = 0.3;

struct Scale {
  double from;
  double to;
  double pixel_from;
  double pixel_to;
  double operator()(double v) const {
    return pixel_from + (v - from) / (to - from) * (pixel_to - pixel_from);
  }
};

// A step of 1, 2 or 5 times a power of ten near `raw`.
double NiceStep(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (raw <= factor * power) return factor * power;
  return 10 * power;
}

int DecimalsFor(double step) {
  int decimals = 0;
  while (decimals < 3 && step * std::pow(10.0, decimals) < 0.999) ++decimals;
  return decimals;
}

std::string Percent(double v) { return Decimal(v, 2) + "%"; }

std::string Text(const std::string& x, double y, const char* anchor, const std::string& text,
                 const std::string& css_class = "tick") {
  return "<text class=\"" + css_class + "\" x=\"" + x + "\" y=\"" + Decimal(y, 1) +
         "\" text-anchor=\"" + anchor + "\">" + text + "</text>";
}

// A grid line in the inner <svg>'s units: x of 0..100, y in pixels.
std::string GridLine(double x1, double y1, double x2, double y2) {
  return "<line class=\"grid\" x1=\"" + Decimal(x1, 2) + "\" y1=\"" + Decimal(y1, 1) + "\" x2=\"" +
         Decimal(x2, 2) + "\" y2=\"" + Decimal(y2, 1) + "\"/>";
}

// Grid lines (into `grid`) and labels (into `labels`) of the value axis;
// returns the scale.
Scale ValueAxis(std::string& grid, std::string& labels, const std::vector<ChartSeries>& series) {
  double low = INFINITY;
  double high = -INFINITY;
  for (const ChartSeries& s : series)
    for (const std::optional<double>& v : s.values)
      if (v) low = std::min(low, *v), high = std::max(high, *v);
  if (low > high) low = 0, high = 1;
  if (high - low < 1e-9) low -= 1, high += 1;
  const double step = NiceStep((high - low) / 4);
  low = std::floor(low / step) * step;
  high = std::ceil(high / step) * step;
  const Scale y{low, high, kBottom, kTop};
  const int decimals = DecimalsFor(step);
  int ticks = 0;
  for (double v = low; v <= high + step / 2 && ticks < kMaxTicks; v += step, ++ticks) {
    grid += GridLine(0, y(v), 100, y(v));
    labels += Text("-6", y(v) + 4, "end", Decimal(v, decimals));
  }
  return y;
}

// Grid lines and labels of the time axis, on whole local minutes, hours or
// days; returns the scale. Every other label is of class "odd", which a
// narrow screen hides.
Scale TimeAxis(std::string& grid, std::string& labels, const ChartTimes& times,
               const LocalTimeOf& local_time) {
  double from = static_cast<double>(times.times.empty() ? 0 : times.times.front());
  double to = static_cast<double>(times.times.empty() ? 0 : times.times.back());
  const double margin = std::max<double>(times.spacing / 2.0, 60);
  from -= margin;
  to += margin;
  const Scale x{from, to, 0, 100};
  static const int64_t kSteps[] = {60,    300,   600,   900,    1800,   3600,    7200,    10800,
                                   21600, 43200, 86400, 172800, 604800, 2592000, 7776000, 31536000};
  constexpr double kTicksWanted = 8;
  int64_t step = kSteps[std::size(kSteps) - 1];
  for (int64_t candidate : kSteps) {
    if ((to - from) / static_cast<double>(candidate) <= kTicksWanted) {
      step = candidate;
      break;
    }
  }
  // Past the longest step (years of history), whole numbers of it.
  if ((to - from) / static_cast<double>(step) > kTicksWanted)
    step *= static_cast<int64_t>(std::ceil((to - from) / static_cast<double>(step) / kTicksWanted));
  // Ticks stand on whole steps of the local clock at the start.
  const auto start = static_cast<int64_t>(std::ceil(from));
  const int64_t offset = CivilSeconds(local_time(start)) - start;
  int64_t tick = (start + offset) / step * step - offset;
  if (tick < start) tick += step;
  const bool long_span = to - from > 86400;
  const bool years = to - from > 365 * 86400.0;
  for (int ticks = 0; static_cast<double>(tick) <= to && ticks < kMaxTicks; tick += step, ++ticks) {
    const LocalTime t = local_time(tick);
    std::string label = TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
    if (years)
      label = TwoDigits(t.day) + "." + TwoDigits(t.month) + "." + Decimal(t.year, 0);
    else if (step >= 86400)
      label = TwoDigits(t.day) + "." + TwoDigits(t.month);
    else if (long_span)
      label = TwoDigits(t.day) + "." + TwoDigits(t.month) + " " + label;
    const double px = x(static_cast<double>(tick));
    grid += GridLine(px, kTop, px, kBottom);
    if (px >= kLabelEdge && px <= 100 - kLabelEdge)
      labels += Text(Percent(px), kBottom + 16, "middle", label, ticks % 2 ? "tick odd" : "tick");
  }
  labels += Text("100%", kHeight - 6, "end", "местное время", "axis");
  return x;
}

void ShadeBattery(std::string& out, const ChartTimes& times, const Scale& x) {
  const double half = std::max(times.spacing / 2.0 * 100 / (x.to - x.from), kMinShadeHalf);
  const size_t n = times.times.size();
  for (size_t i = 0; i < n;) {
    if (!times.on_battery[i]) {
      ++i;
      continue;
    }
    size_t last = i;
    while (last + 1 < n && times.on_battery[last + 1] && !times.break_before[last + 1]) ++last;
    const double left = std::max(x(static_cast<double>(times.times[i])) - half, 0.0);
    const double right = std::min(x(static_cast<double>(times.times[last])) + half, 100.0);
    out += "<rect class=\"battery\" x=\"" + Decimal(left, 2) + "\" y=\"" + Decimal(kTop, 1) +
           "\" width=\"" + Decimal(right - left, 2) + "\" height=\"" + Decimal(kBottom - kTop, 1) +
           "\"/>";
    i = last + 1;
  }
}

// A series as a path in the inner <svg>, "M x y L x y ...", a new "M" after
// every gap; and into `markers`, a circle for each point that no line
// reaches (a path draws nothing there), placed in the outer <svg> so that
// it stays round.
std::string SeriesPath(const ChartTimes& times, const ChartSeries& s, const Scale& x,
                       const Scale& y, std::string& markers) {
  std::string d;
  std::optional<std::pair<double, double>> alone;  // the line's point while it is the only one
  auto mark_alone = [&] {
    if (alone)
      markers += "<circle class=\"point " + s.css_class + "\" cx=\"" + Percent(alone->first) +
                 "\" cy=\"" + Decimal(alone->second, 1) + "\" r=\"" + Decimal(kPointRadius, 0) +
                 "\"/>";
    alone.reset();
  };
  bool in_line = false;
  for (size_t i = 0; i < times.times.size(); ++i) {
    const std::optional<double> v = i < s.values.size() ? s.values[i] : std::nullopt;
    if (!v || times.break_before[i]) {
      mark_alone();
      in_line = false;
      if (!v) continue;
    }
    const double px = x(static_cast<double>(times.times[i]));
    const double py = y(*v);
    d += in_line ? " L" : (d.empty() ? "M" : " M");
    d += Decimal(px, 2) + " " + Decimal(py, 1);
    if (in_line)
      alone.reset();
    else
      alone.emplace(px, py);
    in_line = true;
  }
  mark_alone();
  return "<path class=\"line " + s.css_class + "\" d=\"" + d + "\"/>";
}

}  // namespace

ChartTimes MakeChartTimes(std::vector<int64_t> times, std::vector<bool> on_battery) {
  ChartTimes chart;
  std::vector<int64_t> distances;
  for (size_t i = 1; i < times.size(); ++i)
    if (times[i] > times[i - 1]) distances.push_back(times[i] - times[i - 1]);
  if (!distances.empty()) {
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    chart.spacing = distances[distances.size() / 2];
  }
  chart.break_before.assign(times.size(), false);
  for (size_t i = 1; i < times.size(); ++i)
    chart.break_before[i] = chart.spacing > 0 && times[i] - times[i - 1] > 3 * chart.spacing;
  chart.times = std::move(times);
  chart.on_battery = std::move(on_battery);
  return chart;
}

std::string SvgChart(const std::string& title, const std::string& unit, const ChartTimes& times,
                     const std::vector<ChartSeries>& series, const LocalTimeOf& local_time) {
  // The title and legend are the page's own text above the drawing: they
  // wrap on a narrow screen where a line of SVG text would run off it.
  std::string out = "<figure class=\"chart\"><figcaption><b>" + title + ", " + unit +
                    "</b> <span class=\"keys\">";
  for (const ChartSeries& s : series)
    out += "<span class=\"key " + s.css_class + "\">" + s.label + "</span>" +
           (&s == &series.back() ? "" : " ");
  out += "</span></figcaption>\n<svg class=\"chart\" height=\"" + Decimal(kHeight, 0) +
         "\" role=\"img\" aria-label=\"" + title + "\">";
  std::string grid;
  std::string labels;
  const Scale y = ValueAxis(grid, labels, series);
  const Scale x = TimeAxis(grid, labels, times, local_time);
  out += "<svg viewBox=\"0 0 100 " + Decimal(kHeight, 0) + "\" preserveAspectRatio=\"none\">";
  ShadeBattery(out, times, x);
  out += grid;
  std::string markers;
  for (const ChartSeries& s : series) out += SeriesPath(times, s, x, y, markers);
  return out + "</svg>" + labels + markers + "</svg></figure>";
}

}  // namespace lw
