#include "outputs/svg_chart.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The d attribute of each path, in order.
std::vector<std::string> Paths(const std::string& svg) {
  std::vector<std::string> paths;
  for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
    const size_t d = svg.find(" d=\"", at) + 4;
    paths.push_back(svg.substr(d, svg.find('"', d) - d));
  }
  return paths;
}

TEST(ChartTimes, LinesBreakWhereEntriesLieFurtherApartThanThreeSpacings) {
  const struct {
    std::vector<int64_t> times;
    int64_t spacing;
    std::vector<bool> breaks;
  } cases[] = {
      {{0, 300, 600, 900, 2000, 2300}, 300, {false, false, false, false, true, false}},
      {{0, 300, 600, 1500}, 300, {false, false, false, false}},  // 3 spacings: still joined
      {{0, 300, 600, 1501}, 300, {false, false, false, true}},
      {{0, 0, 300, 300, 600}, 300, {false, false, false, false, false}},  // equal times
      {{5}, 0, {false}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    const ChartTimes chart = MakeChartTimes(c.times, std::vector<bool>(c.times.size()));
    EXPECT_EQ(chart.spacing, c.spacing) << ::testing::PrintToString(c.times);
    EXPECT_EQ(chart.break_before, c.breaks) << ::testing::PrintToString(c.times);
  }
}

TEST(SvgChart, OnePathPerSeriesWithGapsAndShadedSpans) {
  FakeEnv env;
  const ChartTimes times = MakeChartTimes({0, 300, 600, 900, 1200, 1500, 1800, 9000},
                                          {false, true, true, false, false, false, true, false});
  const std::vector<ChartSeries> series = {
      {"a", "s1", {1.0, 2.0, std::nullopt, 4.0, 5.0, std::nullopt, 7.0, 8.0}},
      {"b",
       "s2",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt}},
  };
  const std::string svg =
      SvgChart("title", "V", times, series, [&env](int64_t t) { return env.LocalTimeAt(t); });
  EXPECT_EQ(Count(svg, "<figure "), 1u);
  const std::vector<std::string> paths = Paths(svg);
  ASSERT_EQ(paths.size(), 2u);
  // 1-2 | 4-5 | 7 alone | 8 alone, after the far gap: each point alone
  // marked, in its series' colour.
  EXPECT_EQ(Count(paths[0], "M"), 4u) << paths[0];
  EXPECT_EQ(Count(paths[0], "L"), 2u) << paths[0];
  EXPECT_EQ(Count(svg, "<circle class=\"point s1\""), 2u) << svg;
  EXPECT_EQ(Count(svg, "<circle "), 2u) << svg;
  EXPECT_EQ(paths[1], "");
  // The two battery entries make one span; the lone one another.
  EXPECT_EQ(Count(svg, "<rect class=\"battery\""), 2u);
  EXPECT_NE(svg.find("<figcaption><b>title, V</b> <span class=\"keys\"><span class=\"key s1\">a"
                     "</span> <span class=\"key s2\">b</span></span></figcaption>"),
            std::string::npos);
  EXPECT_NE(svg.find(">местное время</text>"), std::string::npos);

  // Only the lines stretch with the width: the outer <svg> keeps CSS
  // pixels, and no text or point lies in the stretched one.
  const size_t outer_at = svg.find("<svg ");
  const std::string outer = svg.substr(outer_at, svg.find('>', outer_at) - outer_at);
  EXPECT_EQ(outer.find("viewBox"), std::string::npos) << outer;
  const size_t inner = svg.find("<svg viewBox=\"0 0 100 ");
  ASSERT_NE(inner, std::string::npos);
  const std::string stretched = svg.substr(inner, svg.find("</svg>", inner) - inner);
  EXPECT_NE(stretched.find("preserveAspectRatio=\"none\""), std::string::npos);
  EXPECT_EQ(Count(stretched, "<path "), 2u);
  EXPECT_EQ(Count(stretched, "<text"), 0u);
  EXPECT_EQ(Count(stretched, "<circle"), 0u);
}

TEST(SvgChart, TimeLabelsStandOnWholeLocalHours) {
  FakeEnv env;
  env.local_offset_seconds = 5 * 3600 + 1800;  // a zone half an hour off the hour
  const LocalTimeOf local = [&env](int64_t t) { return env.LocalTimeAt(t); };
  std::vector<int64_t> times;
  for (int64_t t = 1364979907; t < 1364979907 + 6 * 3600; t += 300) times.push_back(t);
  const ChartTimes chart = MakeChartTimes(times, std::vector<bool>(times.size()));
  const std::string svg = SvgChart(
      "t", "V", chart, {{"a", "s1", std::vector<std::optional<double>>(times.size(), 1.0)}}, local);
  // 09:05 UTC is 14:35 there: the first whole hour shown is 15:00.
  EXPECT_NE(svg.find(">15:00</text>"), std::string::npos) << svg;
  EXPECT_EQ(svg.find(":30</text>"), std::string::npos) << svg;
}

// The x of each label of the time axis, in percent of its width.
std::vector<double> TimeLabelsAt(const std::string& svg) {
  std::vector<double> xs;
  for (size_t at = svg.find("<text class=\"tick"); at != std::string::npos;
       at = svg.find("<text class=\"tick", at + 1)) {
    const std::string tag = svg.substr(at, svg.find('>', at) - at);
    if (tag.find("text-anchor=\"middle\"") != std::string::npos)
      xs.push_back(std::stod(tag.substr(tag.find(" x=\"") + 4)));
  }
  return xs;
}

// Times or values however far apart (a clock set wrong, a sensor gone
// mad) make no more labels than fit on an axis, spread along all of it.
TEST(SvgChart, AxesKeepAFewDozenLabelsWhateverTheSpan) {
  FakeEnv env;
  const LocalTimeOf local = [&env](int64_t t) { return env.LocalTimeAt(t); };
  const struct {
    std::vector<int64_t> times;
    std::vector<std::optional<double>> values;
  } cases[] = {
      {{946684800, 1364979907}, {220.5, 230.0}},         // thirteen years
      {{-1000000000000, 1000000000000}, {-1e15, 1e15}},  // sixty thousand years
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times.front());
    const ChartTimes times = MakeChartTimes(c.times, std::vector<bool>(c.times.size()));
    const std::string svg = SvgChart("t", "V", times, {{"a", "s1", c.values}}, local);
    EXPECT_LE(Count(svg, "<text class=\"tick"), 40u);
    const std::vector<double> xs = TimeLabelsAt(svg);
    ASSERT_GE(xs.size(), 2u);
    EXPECT_GT(xs.back() - xs.front(), 58) << svg;
  }
  // Over years, a label says which.
  const ChartTimes years = MakeChartTimes({946684800, 1364979907}, {false, false});
  EXPECT_NE(SvgChart("t", "V", years, {{"a", "s1", {1.0, 2.0}}}, local).find(".2005</text>"),
            std::string::npos);
}

}  // namespace
}  // namespace lw
