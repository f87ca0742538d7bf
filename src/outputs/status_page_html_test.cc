/*
 * Renders pages from histories made by hand and checks the resulting text. Count, Between and
 * PathOf pick out pieces by searching for literal markup, so a change to a tag or to the order of
 * attributes in the renderer has to be followed here. The PageTest fixture supplies local time
 * from a FakeEnv and a fixed time of writing, which makes the output repeatable.
 */
#include "outputs/status_page_html.h"

#include <gtest/gtest.h>

#include "outputs/base64.h"
#include "outputs/sha256.h"
#include "platform/fake_env.h"

namespace lw {
namespace {

// Tests overwrite fields by position: the input voltage is the 5 characters at offset 1 and the
// temperature the 4 at offset 33. The bits follow at offset 38. Changing the width of a field here
// moves those offsets.
const std::u16string kFields = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 ";

HistoryEntry Answered(int64_t t, std::u16string bits = u"00001001", std::u16string port = u"COM3") {
  return HistoryEntry{t, std::move(port), kFields + bits + u"\r"};
}

// The search moves on by one character, so overlapping matches would count separately.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// `from` must be present after `start`. The result is not checked for npos, and adding the length
// to npos would wrap round to an unrelated place.
std::string Between(const std::string& text, const std::string& from, const std::string& to,
                    size_t start = 0) {
  const size_t begin = text.find(from, start) + from.size();
  return text.substr(begin, text.find(to, begin) - begin);
}

// The d attribute of the path of `series` in the chart titled `title`.
std::string PathOf(const std::string& page, const std::string& title, const char* series = "s1") {
  // Searching on from the title finds the first matching path after it, so the chart must have a
  // line of that series; otherwise the path of a later chart would be returned.
  const size_t chart = page.find("<b>" + title + ", ");
  return Between(page, "<path class=\"line " + std::string(series) + "\" d=\"", "\"", chart);
}

struct PageTest : ::testing::Test {
  FakeEnv env;
  std::string Page(const std::vector<HistoryEntry>& history) {
    return StatusPageHtml(history, 1364990000, [this](int64_t t) { return env.LocalTimeAt(t); });
  }
};

TEST_F(PageTest, TheStateFollowsItsOrderOfPrecedence) {
  // The first character of the bits puts the UPS on battery, the second marks the battery low and
  // the fourth a failure. Failure outranks low, and low outranks battery, so 11011001 with all
  // three set is a failure. In 00101111 just the other five are set, and the state stays mains.
  const struct {
    HistoryEntry entry;
    const char* words;
  } cases[] = {
      {Answered(1, u"00001001"), "Питание от сети"},
      {Answered(1, u"00101111"), "Питание от сети"},
      {Answered(1, u"10001001"), "Работа от батареи"},
      {Answered(1, u"01000000"), "Батарея разряжена"},
      {Answered(1, u"11001001"), "Батарея разряжена"},
      {Answered(1, u"00010000"), "Неисправность UPS"},
      {Answered(1, u"11011001"), "Неисправность UPS"},
      {HistoryEntry{1, {}, {}}, "UPS не отвечает"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(StateWords(StateOf(c.entry)), c.words);
    // The heading of a rendered page is compared too, so that Header cannot pick its words
    // differently from StateOf.
    EXPECT_EQ(Between(Page({c.entry}), "<h1>", "</h1>"), c.words);
  }
}

TEST_F(PageTest, ShowsTheRunAndWhenItWasWritten) {
  const std::string page = Page({Answered(1364979907, u"10001001", u"COM7")});
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"60\">"), std::string::npos);
  EXPECT_NE(page.find("Порт &quot;COM7&quot;, ответ UPS 03.04.2013 09:05:07"), std::string::npos);
  EXPECT_NE(page.find("Страница записана 03.04.2013 11:53:20"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"set\"><th>Utility</th><td>1=Fail !</td><td>нет сети, UPS "
                      "работает от батареи</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><th>Battery</th><td>0=Normal</td><td>батарея в норме</td></tr>"),
            std::string::npos);
  EXPECT_NE(
      page.find("<th>Battery voltage</th><td>напряжение батареи</td><td class=\"value\">13.6 V"),
      std::string::npos);
}

TEST_F(PageTest, NoAnswerTellsWhenAUpsLastDid) {
  const HistoryEntry silent{1364990000, {}, {}};
  std::string page = Page({Answered(1364979907), silent});
  EXPECT_EQ(Between(page, "<h1>", "</h1>"), "UPS не отвечает");
  EXPECT_NE(page.find("Последний ответ UPS: 03.04.2013 09:05:07, порт &quot;COM3&quot;"),
            std::string::npos);
  // With no answered run there is no port or time to show, and ValuesAndBits returns nothing.
  page = Page({silent});
  EXPECT_NE(page.find("UPS ещё ни разу не ответил"), std::string::npos);
  EXPECT_EQ(page.find("<table class=\"values\">"), std::string::npos);
}

TEST_F(PageTest, OutsideTextShowsEscaped) {
  HistoryEntry entry = Answered(1364979907, u"00001001", u"COM<1>&\"");
  // Five characters replace the five of 220.5, so the fields behind them keep their places.
  entry.reply.replace(1, 5, u"<&\x01\xFF>");
  const std::string page = Page({entry});
  EXPECT_NE(page.find("COM&lt;1&gt;&amp;&quot;"), std::string::npos);
  EXPECT_NE(page.find(">&lt;&amp;\\x01\\xFF&gt; V</td>"), std::string::npos);
  // These searches run over the entire page, the embedded history block included, and not just the
  // visible tables.
  EXPECT_EQ(page.find("<1>"), std::string::npos);
  EXPECT_EQ(page.find("<&"), std::string::npos);
  EXPECT_EQ(page.find('\x01'), std::string::npos);
}

TEST_F(PageTest, AValueThatIsNoNumberIsAGapAndShowsAsReceived) {
  HistoryEntry missing = Answered(1364980507);
  // Puts a text that is no number in place of the temperature 30.0 in the third of four runs.
  missing.reply.replace(33, 4, u"--.-");
  const std::string page =
      Page({Answered(1364979907), Answered(1364980207), missing, Answered(1364980807)});
  const std::string temperature = PathOf(page, "Температура");
  // Runs 1 and 2 are joined by one M and one L; run 4 stands alone after the gap with an M of its
  // own and is marked by the single circle.
  EXPECT_EQ(Count(temperature, "M"), 2u) << temperature;
  EXPECT_EQ(Count(temperature, "L"), 1u) << temperature;
  EXPECT_EQ(Count(Between(page, "<b>Температура", "</figure>"), "<circle "), 1u);
  const std::string battery = PathOf(page, "Напряжение батареи");
  EXPECT_EQ(Count(battery, "M") + Count(battery, "L"), 4u) << battery;
  // The table of values shows the newest run, whose temperature is a number, so the text appears
  // once and not twice.
  EXPECT_EQ(Count(page, ">--.-</td>"), 1u);  // in the table of runs
}

TEST_F(PageTest, ChartsPlotInTimeOrderWhenTheClockWentBack) {
  const std::string page = Page(
      {Answered(1364979907), Answered(1364980207), Answered(1364979607), Answered(1364980507)});
  const std::string d = PathOf(page, "Нагрузка");
  std::vector<double> xs;
  // Each M or L is directly followed by its x coordinate, and stod stops at the first character
  // that is no part of the number. Drawn in run order, the third point would step back to the
  // left.
  for (size_t at = d.find_first_of("ML"); at != std::string::npos;
       at = d.find_first_of("ML", at + 1))
    xs.push_back(std::stod(d.substr(at + 1)));
  ASSERT_EQ(xs.size(), 4u) << d;
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << d;
}

TEST_F(PageTest, TwoSeriesInTheVoltageChartAndAChartForEachValue) {
  std::vector<HistoryEntry> history;
  // Run 10 gets no answer, which splits every line in two. Runs 16 to 18 are on battery and form
  // one shaded span.
  for (int i = 0; i < 25; ++i)
    history.push_back(
        i == 10 ? HistoryEntry{1364979907 + 300 * i, {}, {}}
                : Answered(1364979907 + 300 * i, i > 15 && i < 19 ? u"10001001" : u"00001001"));
  const std::string page = Page(history);
  EXPECT_EQ(Count(page, "<figure class=\"chart\">"), 5u);
  // Five charts give six paths because the voltage chart has two series.
  EXPECT_EQ(Count(page, "<path "), 6u);
  EXPECT_EQ(Count(PathOf(page, "Напряжение на входе и на выходе", "s2"), "M"), 2u);
  EXPECT_EQ(Count(page, "<rect class=\"battery\""), 5u);  // one span in each chart
  // The 25 runs exceed the 20 rows of the table; the one added is the header row.
  EXPECT_EQ(Count(Between(page, "<table class=\"runs\">", "</table>"), "<tr"), 1 + kTableEntries);
  EXPECT_EQ(Count(page, "<script"), 0u);
  EXPECT_EQ(Count(page, "style=\""), 0u);  // the policy allows no style attribute
}

// One run: nothing to draw a line between, so each chart marks its point
// (both series in the voltage chart), and the note counts one run.
TEST_F(PageTest, ASingleRunShowsAMarkedPointInEachChart) {
  const std::string page = Page({Answered(1364979907)});
  EXPECT_EQ(Count(page, "<figure class=\"chart\">"), 5u);
  EXPECT_EQ(Count(page, "<circle class=\"point s1\""), 5u);
  EXPECT_EQ(Count(page, "<circle class=\"point s2\""), 1u);
  EXPECT_EQ(Count(page, " r=\"3\"/>"), 6u);
  EXPECT_NE(PageStyle().find(".point.s1{fill:"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"note\">1 запуск с "), std::string::npos);
}

// However the history came to be, the page stays within what a run reads
// back: the oldest entries go first, the latest stays.
TEST_F(PageTest, APageTooLargeLosesItsOldestEntries) {
  std::vector<HistoryEntry> history;
  // The port of 203 characters makes the entries outweigh the fixed parts such as the style, so
  // that dropping entries can bring the page below two thirds of its size.
  for (int i = 0; i < 100; ++i)
    history.push_back(
        Answered(1364979907 + 300 * i, u"00001001", u"COM" + std::u16string(200, u'9')));
  const auto local = [this](int64_t t) { return env.LocalTimeAt(t); };
  const size_t whole = StatusPageHtml(history, 1364990000, local).size();
  const size_t bound = whole * 2 / 3;

  std::vector<HistoryEntry> kept = history;
  const std::string page = StatusPageHtmlWithin(kept, 1364990000, local, bound);
  EXPECT_LE(page.size(), bound);
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), history.size());
  // What is left must be an unbroken tail of the original history, still in the same order.
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), history.end() - kept.size()));
  EXPECT_EQ(page, StatusPageHtml(kept, 1364990000, local));

  kept = history;
  // A page exactly as long as the bound is accepted, and the history stays untouched.
  EXPECT_EQ(StatusPageHtmlWithin(kept, 1364990000, local, whole),
            StatusPageHtml(history, 1364990000, local));
  EXPECT_EQ(kept, history);
  // The head alone is longer than 100 bytes, so halving goes down to one entry and then gives up
  // with an empty page.
  EXPECT_EQ(StatusPageHtmlWithin(kept, 1364990000, local, 100), "");
}

// Each row of the last runs fills the header's columns; on a card (a
// phone's width, where the header is hidden) each value column carries its
// name and the unit its header gives.
TEST_F(PageTest, TheRunsTableAndItsCardsNameEachColumn) {
  const std::string page = Page({Answered(1364979907), HistoryEntry{1364980207, {}, {}}});
  const std::string table = Between(page, "<table class=\"runs\">", "</table>");
  // The header row is the one with a bare <tr>; the rows of runs carry a class.
  const std::string header = Between(table, "<tr>", "</tr>");
  const size_t columns = Count(header, "<th>");
  ASSERT_EQ(columns, 10u) << header;
  const std::string silent = Between(table, "<tr class=\"silent\">", "</tr>");
  // The spanning cell has an attribute and is not counted as <td>, so its colspan is added: 2 + 8
  // = 10.
  EXPECT_EQ(Count(silent, "<td>") + std::stoul(Between(silent, "colspan=\"", "\"")), columns)
      << silent;
  EXPECT_EQ(Count(Between(table, "<tr class=\"mains\">", "</tr>"), "<td>"), columns);

  const std::string style = PageStyle();
  size_t th = header.find("<th>");
  for (size_t n = 1; n <= columns; ++n, th = header.find("<th>", th + 1)) {
    const std::string heading = Between(header, "<th>", "</th>", th);
    const std::string cell = ".runs td:nth-child(" + std::to_string(n) + ")";
    SCOPED_TRACE(heading);
    // Columns 1 to 3, the time, state and port, must have no label; from column 4 on each one
    // needs it.
    EXPECT_EQ(style.find(cell + "::before{content:\"") != std::string::npos, n >= 4);
    // The unit is what follows the comma and space: "Вход, В" gives "В". "Биты" has no comma and
    // so no unit to look for.
    const size_t comma = heading.find(", ");
    if (comma != std::string::npos) {
      EXPECT_NE(style.find(cell + "::after{content:\" " + heading.substr(comma + 2) + "\"}"),
                std::string::npos);
    }
  }
}

TEST_F(PageTest, ThePolicyNamesTheHashOfItsOwnStyle) {
  const std::string page = Page({Answered(1364979907)});
  // The hash is taken from the style as it stands in the page and not from PageStyle(), so extra
  // bytes between the tags would show up as a mismatch.
  const std::string style = Between(page, "<style>", "</style>");
  const std::array<uint8_t, 32> digest = Sha256(style);
  const std::string hash =
      Base64(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'sha256-" +
                      hash + "'\">"),
            std::string::npos);
  // The policy names a single hash, so a second style element with other text would be refused by
  // the browser.
  EXPECT_EQ(Count(page, "<style>"), 1u);
}

}  // namespace
}  // namespace lw
