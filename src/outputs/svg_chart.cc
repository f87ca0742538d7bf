#include "outputs/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "outputs/number_text.h"

namespace lw {
namespace {

constexpr double kWidth = 760;
constexpr double kHeight = 200;
constexpr double kLeft = 56;
constexpr double kRight = kWidth - 16;
constexpr double kTop = 28;
constexpr double kBottom = kHeight - 40;
// However far apart the times or values lie, an axis gets no more labels
// than fit along it.
constexpr int kMaxTicks = 24;
// The radius of a point drawn alone, with no line through it.
constexpr double kPointRadius = 3;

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

std::string Text(double x, double y, const char* anchor, const std::string& text,
                 const char* css_class = "tick") {
  return "<text class=\"" + std::string(css_class) + "\" x=\"" + Decimal(x, 1) + "\" y=\"" +
         Decimal(y, 1) + "\" text-anchor=\"" + anchor + "\">" + text + "</text>";
}

std::string Line(double x1, double y1, double x2, double y2, const char* css_class) {
  return "<line class=\"" + std::string(css_class) + "\" x1=\"" + Decimal(x1, 1) + "\" y1=\"" +
         Decimal(y1, 1) + "\" x2=\"" + Decimal(x2, 1) + "\" y2=\"" + Decimal(y2, 1) + "\"/>";
}

// Grid lines and labels of the value axis; returns the scale.
Scale ValueAxis(std::string& out, const std::vector<ChartSeries>& series) {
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
    out += Line(kLeft, y(v), kRight, y(v), "grid");
    out += Text(kLeft - 6, y(v) + 4, "end", Decimal(v, decimals));
  }
  return y;
}

// Grid lines and labels of the time axis, on whole local minutes, hours or
// days; returns the scale.
Scale TimeAxis(std::string& out, const ChartTimes& times, const LocalTimeOf& local_time) {
  double from = static_cast<double>(times.times.empty() ? 0 : times.times.front());
  double to = static_cast<double>(times.times.empty() ? 0 : times.times.back());
  const double margin = std::max<double>(times.spacing / 2.0, 60);
  from -= margin;
  to += margin;
  const Scale x{from, to, kLeft, kRight};
  static const int64_t kSteps[] = {60,     300,    600,     900,     1800,    3600,
                                   7200,   10800,  21600,   43200,   86400,   172800,
                                   604800, 2592000, 7776000, 31536000};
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
    out += Line(px, kTop, px, kBottom, "grid");
    out += Text(px, kBottom + 16, "middle", label);
  }
  out += Text(kRight, kHeight - 6, "end", "местное время", "axis");
  return x;
}

void ShadeBattery(std::string& out, const ChartTimes& times, const Scale& x) {
  const double half = std::max(times.spacing / 2.0 * (x.pixel_to - x.pixel_from) / (x.to - x.from), 2.0);
  const size_t n = times.times.size();
  for (size_t i = 0; i < n;) {
    if (!times.on_battery[i]) {
      ++i;
      continue;
    }
    size_t last = i;
    while (last + 1 < n && times.on_battery[last + 1] && !times.break_before[last + 1]) ++last;
    const double left = std::max(x(static_cast<double>(times.times[i])) - half, kLeft);
    const double right = std::min(x(static_cast<double>(times.times[last])) + half, kRight);
    out += "<rect class=\"battery\" x=\"" + Decimal(left, 1) + "\" y=\"" + Decimal(kTop, 1) +
           "\" width=\"" + Decimal(right - left, 1) + "\" height=\"" + Decimal(kBottom - kTop, 1) +
           "\"/>";
    i = last + 1;
  }
}

// A series as a path, "M x y L x y ...", a new "M" after every gap, and a
// marker for each point that no line reaches (a path draws nothing there).
std::string SeriesShapes(const ChartTimes& times, const ChartSeries& s, const Scale& x,
                         const Scale& y) {
  std::string d;
  std::string markers;
  std::optional<std::pair<double, double>> alone;  // the line's point while it is the only one
  auto mark_alone = [&] {
    if (alone)
      markers += "<circle class=\"point " + s.css_class + "\" cx=\"" + Decimal(alone->first, 1) +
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
    d += Decimal(px, 1) + " " + Decimal(py, 1);
    if (in_line)
      alone.reset();
    else
      alone.emplace(px, py);
    in_line = true;
  }
  mark_alone();
  return "<path class=\"line " + s.css_class + "\" d=\"" + d + "\"/>" + markers;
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
  std::string out = "<svg class=\"chart\" viewBox=\"0 0 " + Decimal(kWidth, 0) + " " +
                    Decimal(kHeight, 0) + "\" role=\"img\" aria-label=\"" + title + "\">";
  out += Text(kLeft, 16, "start", title, "title");
  out += Text(kLeft - 6, 16, "end", unit, "axis");
  std::string grid;
  const Scale y = ValueAxis(grid, series);
  const Scale x = TimeAxis(grid, times, local_time);
  ShadeBattery(out, times, x);
  out += grid;
  double legend_x = kRight;
  for (auto s = series.rbegin(); s != series.rend(); ++s) {
    out += Text(legend_x, 16, "end", s->label, ("legend " + s->css_class).c_str());
    const auto letters = std::count_if(s->label.begin(), s->label.end(),
                                       [](char c) { return (c & 0xC0) != 0x80; });  // UTF-8
    legend_x -= 14.0 + 7.0 * static_cast<double>(letters);
  }
  for (const ChartSeries& s : series) out += SeriesShapes(times, s, x, y);
  return out + "</svg>";
}

}  // namespace lw
