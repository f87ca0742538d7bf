/*
 * Builds the whole page as one string from the run history. StatusPageHtml writes the head, with
 * the policy, the history block and the style, and then appends the header, the current values,
 * the charts and the table of runs. StatusPageHtmlWithin repeats that over a shrinking history
 * until the result fits. Port names and reply fields are escaped on their way into the body. The
 * policy admits one style sheet by its hash, so styling belongs in PageStyle and not in style
 * attributes.
 */
#include "outputs/status_page_html.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>
#include <optional>

#include "log/russian_plural.h"
#include "outputs/base64.h"
#include "outputs/html_text.h"
#include "outputs/number_text.h"
#include "outputs/page_ownership.h"
#include "outputs/sha256.h"
#include "ups/reply_number.h"
#include "ups/status_bits.h"
#include "ups/status_values.h"

namespace lw {

// The time zone is whatever `local_time` applies. Day, month and clock fields are padded to two
// digits: with local time equal to UTC, 1364979907 gives 03.04.2013 09:05:07.
std::string DateTime(const LocalTimeOf& local_time, int64_t unix_seconds) {
  const LocalTime t = local_time(unix_seconds);
  return TwoDigits(t.day) + "." + TwoDigits(t.month) + "." + Decimal(t.year, 0) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

namespace {

// Indexed by the numeric value of UpsState, so the order must match that enum, and a new state
// needs an entry here or the lookup runs past the end. PageStyle has rules for the same names.
const char* const kStateClasses[] = {"failed", "low", "battery", "mains", "silent"};

// A reply field as a number for the charts; none for "--.-" and the like.
std::optional<double> NumberIn(const HistoryEntry& entry, ReplyField field) {
  // A run without an answer has no reply to take a field from; as nullopt it becomes a gap in the
  // chart rather than a zero.
  if (!entry.answered()) return std::nullopt;
  return NumberOf(FieldText(entry.reply, field));
}

std::string Field(const HistoryEntry& entry, ReplyField field) {
  return HtmlReplyText(FieldText(entry.reply, field));
}

// Searches from the newest run back. The pointer leads into `history` and holds just as long as
// the vector is unchanged; it is null when no run was answered.
const HistoryEntry* LastAnswered(const std::vector<HistoryEntry>& history) {
  for (auto it = history.rbegin(); it != history.rend(); ++it)
    if (it->answered()) return &*it;
  return nullptr;
}

std::string Header(const std::vector<HistoryEntry>& history, int64_t written_at,
                   const LocalTimeOf& local_time, std::optional<int64_t> power_off_at) {
  const UpsState state = history.empty() ? UpsState::kNoAnswer : StateOf(history.back());
  std::string out = "<header class=\"state " + std::string(kStateClasses[static_cast<int>(state)]) +
                    "\"><h1>" + StateWords(state) + "</h1>";
  const HistoryEntry* last = LastAnswered(history);
  // Here `last` is used without a null check. This relies on StateOf and answered() agreeing: a
  // newest entry with any other state than kNoAnswer must be one that LastAnswered finds.
  if (state != UpsState::kNoAnswer) {
    out += "<p>Порт &quot;" + HtmlText(last->port_name) + "&quot;, ответ UPS " +
           DateTime(local_time, last->unix_seconds) + "</p>";
  } else if (last) {
    out += "<p>Последний ответ UPS: " + DateTime(local_time, last->unix_seconds) + ", порт &quot;" +
           HtmlText(last->port_name) + "&quot;</p>";
  } else {
    out += "<p>UPS ещё ни разу не ответил</p>";
  }
  if (power_off_at)
    out += "<p class=\"power-off\">Компьютер будет выключен " +
           DateTime(local_time, *power_off_at) + "</p>";
  out += "<p class=\"written\">Страница записана " + DateTime(local_time, written_at) + "</p>";
  // Compared with the time of writing, so the warning appears as long as some entry in the history
  // is later than the clock at this save.
  if (const std::optional<int64_t> newest = NewestAfter(history, written_at))
    out += "<p class=\"clock\">Часы компьютера, похоже, отстают: последняя запись от " +
           DateTime(local_time, *newest) + "</p>";
  return out + "</header>\n";
}

std::string ValuesAndBits(const std::vector<HistoryEntry>& history, const LocalTimeOf& local_time) {
  const HistoryEntry* last = LastAnswered(history);
  if (!last) return "";
  std::string out = "<section class=\"now\"><div><h2>Значения</h2>";
  // `last` is not null, so the history has an entry and back() is valid. The pointers differ when
  // the newest run got no answer; the note then tells the reader that the values below are older
  // than the page.
  if (last != &history.back())
    out += "<p class=\"note\">Последний ответ UPS, " + DateTime(local_time, last->unix_seconds) +
           "</p>";
  out += "<table class=\"values\">\n";
  for (const StatusValue& value : kStatusValues)
    out += "<tr><th>" + HtmlText(value.label) + "</th><td>" + HtmlText(value.name) +
           "</td><td class=\"value\">" + Field(*last, value.field) + " " + HtmlText(value.unit) +
           "</td></tr>\n";
  out += "</table></div><div><h2>Биты состояния: " + Field(*last, kStatusBitsField) +
         "</h2><table class=\"bits\">\n";
  // The index into kStatusBits is also the bit number handed to BitIsSet, so the table has to stay
  // in the order in which BitIsSet counts.
  for (size_t i = 0; i < kStatusBitCount; ++i) {
    const StatusBit& bit = kStatusBits[i];
    const bool set = BitIsSet(last->reply, i);
    out += std::string("<tr") + (set ? " class=\"set\"" : "") + "><th>" + HtmlText(bit.label) +
           "</th><td>" + HtmlText(set ? bit.set : bit.clear) + "</td><td>" +
           HtmlText(set ? bit.name_set : bit.name_clear) + "</td></tr>\n";
  }
  return out + "</table></div></section>\n";
}

std::string Charts(const std::vector<HistoryEntry>& history, const LocalTimeOf& local_time) {
  // In time order, whatever order the runs came in (a clock may go back).
  std::vector<size_t> order(history.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Indexes are sorted instead of entries, because the rest of the page needs the history in run
  // order. Times 300, 600, 0, 900 give the order 2, 0, 1, 3. The stable sort keeps runs of the
  // same second in the order they came.
  std::stable_sort(order.begin(), order.end(), [&history](size_t a, size_t b) {
    return history[a].unix_seconds < history[b].unix_seconds;
  });
  std::vector<int64_t> times;
  std::vector<bool> on_battery;
  for (size_t i : order) {
    times.push_back(history[i].unix_seconds);
    // answered() goes first so that no bit is looked up in an empty reply.
    on_battery.push_back(history[i].answered() && BitIsSet(history[i].reply, kUtilityFailBit));
  }
  // Both vectors are moved away here; the code below takes the times from chart_times.
  const ChartTimes chart_times = MakeChartTimes(std::move(times), std::move(on_battery));
  // A run without a UPS has no number in any series, so every line breaks
  // there, as at a value that is no number.
  auto series = [&](const char* label, const char* css_class, ReplyField field) {
    ChartSeries s{label, css_class, {}};
    // Pushes a value or a gap for each run, so position k in a series belongs to position k in
    // chart_times. Leaving out a missing value would shift the later ones to wrong times.
    for (size_t i : order) s.values.push_back(NumberIn(history[i], field));
    return s;
  };
  struct Chart {
    const char* title;
    const char* unit;
    std::vector<ChartSeries> series;
  };
  // s1 and s2 are the classes that PageStyle colours for lines, points and keys. A third series in
  // one chart would need rules of its own there.
  const Chart charts[] = {
      {"Напряжение на входе и на выходе",
       "В",
       {series("вход", "s1", kInputVoltageField), series("выход", "s2", kOutputVoltageField)}},
      {"Напряжение батареи", "В", {series("батарея", "s1", kBatteryVoltageField)}},
      {"Нагрузка", "%", {series("нагрузка", "s1", kOutputLoadField)}},
      {"Частота на выходе", "Гц", {series("частота", "s1", kOutputFrequencyField)}},
      {"Температура", "°C", {series("температура", "s1", kTemperatureField)}},
  };
  std::string out = "<section class=\"charts\"><h2>История</h2>\n";
  // An empty history has no first and last time to name, so front() and back() must not be
  // reached.
  if (history.size() > 0)
    out += "<p class=\"note\">" + Decimal(static_cast<double>(history.size()), 0) + " " +
           RussianPlural<char>(history.size(), "запуск", "запуска", "запусков") + " с " +
           DateTime(local_time, chart_times.times.front()) + " по " +
           DateTime(local_time, chart_times.times.back()) +
           "; <span class=\"swatch\">работа от батареи</span></p>\n";
  for (const Chart& chart : charts)
    out += SvgChart(chart.title, chart.unit, chart_times, chart.series, local_time) + "\n";
  return out + "</section>\n";
}

// The values in the table of the last runs. At a phone's width each run is
// a card, where the header row is hidden and each value says what it is by
// the style (`label` before it, `unit` after).
struct RunColumn {
  const char* heading;
  const char* label;
  // Empty where the value has no unit; RunCardLabels then writes no ::after rule.
  const char* unit;
  ReplyField field;
};
// LatestRuns takes headings and cells from this table and RunCardLabels the card rules, so a new
// row extends the three together and they cannot drift apart.
constexpr RunColumn kRunValues[] = {
    {"Вход, В", "вход", "В", kInputVoltageField},
    {"Выход, В", "выход", "В", kOutputVoltageField},
    {"Нагрузка, %", "нагрузка", "%", kOutputLoadField},
    {"Частота, Гц", "частота", "Гц", kOutputFrequencyField},
    {"Батарея, В", "батарея", "В", kBatteryVoltageField},
    {"Темп., °C", "темп.", "°C", kTemperatureField},
    {"Биты", "биты", "", kStatusBitsField},
};
// Time, state and port come first.
constexpr size_t kFirstValueColumn = 4;

std::string LatestRuns(const std::vector<HistoryEntry>& history, const LocalTimeOf& local_time) {
  std::string out =
      "<section><h2>Последние запуски</h2><table class=\"runs\">\n<tr><th>Время</th>"
      "<th>Состояние</th><th>Порт</th>";
  for (const RunColumn& column : kRunValues) out += std::string("<th>") + column.heading + "</th>";
  out += "</tr>\n";
  const size_t count = std::min(history.size(), kTableEntries);
  for (size_t k = 0; k < count; ++k) {
    // Counts back from the end, so the newest run is on top: with 25 entries, k = 0 reads index 24
    // and k = 19 reads index 5.
    const HistoryEntry& entry = history[history.size() - 1 - k];
    const UpsState state = StateOf(entry);
    out += "<tr class=\"" + std::string(kStateClasses[static_cast<int>(state)]) + "\"><td>" +
           DateTime(local_time, entry.unix_seconds) + "</td><td>" + StateWords(state) + "</td>";
    if (entry.answered()) {
      out += "<td>" + HtmlText(entry.port_name) + "</td>";
      for (const RunColumn& column : kRunValues)
        out += "<td>" + Field(entry, column.field) + "</td>";
    } else {
      // One empty cell stands for the port and the values: 1 + 7 = 8 columns, which with time and
      // state make the 10 of the header row. Being empty, it is hidden on a card by the td:empty
      // rule.
      out += "<td colspan=\"" + Decimal(1 + std::size(kRunValues), 0) + "\"></td>";
    }
    out += "</tr>\n";
  }
  return out + "</table></section>\n";
}

// The labels and units that a run's values carry on a card.
std::string RunCardLabels() {
  std::string out;
  // nth-child counts from 1, so the seven value columns are cells 4 to 10. Another fixed column in
  // LatestRuns would have to move this start.
  size_t n = kFirstValueColumn;
  for (const RunColumn& column : kRunValues) {
    const std::string cell = ".runs td:nth-child(" + Decimal(static_cast<double>(n++), 0) + ")";
    // Label and unit enter a quoted CSS string as they stand, so neither may contain a quote or a
    // backslash.
    out += cell + "::before{content:\"" + column.label + " \"}";
    if (*column.unit) out += cell + "::after{content:\" " + column.unit + "\"}";
  }
  return out;
}

}  // namespace

UpsState StateOf(const HistoryEntry& entry) { return StateOfReply(entry.reply); }

// The words are put into the title, the heading and the table unescaped, so they must hold no
// markup characters. kNoAnswer shares the final return with any value outside the enum.
const char* StateWords(UpsState state) {
  switch (state) {
    case UpsState::kFailed: return "Неисправность UPS";
    case UpsState::kBatteryLow: return "Батарея разряжена";
    case UpsState::kOnBattery: return "Работа от батареи";
    case UpsState::kMains: return "Питание от сети";
    case UpsState::kNoAnswer: break;
  }
  return "UPS не отвечает";
}

// Built on the first call and then kept, so the bytes that are hashed for the policy are the same
// ones that go into the page. Rules for .runs cells go by number, 2 for the state and 3 for the
// port, and depend on the column order in LatestRuns.
const std::string& PageStyle() {
  // The phone block comes last because, at equal specificity, a later rule wins: h1 drops from 3em
  // to 2em there. RunCardLabels is inserted before the brace that closes this block, so the labels
  // show on cards and not in the wide table.
  static const std::string style =
      "body{font-family:sans-serif;margin:0 auto;max-width:960px;padding:8px;color:#212121}"
      "h1{font-size:3em;margin:0 0 .2em}h2{font-size:1.2em;margin:1em 0 .4em}"
      "header{color:#fff;padding:12px 16px;border-radius:6px}header p{margin:.2em "
      "0;font-size:1.2em}"
      // A port may be a long device path: it breaks anywhere rather than
      // widen the page.
      "header p,.runs td:nth-child(3){overflow-wrap:anywhere}"
      ".state.mains{background:#2e7d32}.state.battery{background:#e65100}"
      ".state.low{background:#c62828}.state.failed{background:#6a1b9a}"
      ".state.silent{background:#616161}"
      ".now{display:flex;flex-wrap:wrap;gap:24px}"
      "table{border-collapse:collapse}th,td{padding:2px 8px;text-align:left;border-bottom:1px "
      "solid #e0e0e0}td.value{text-align:right;font-family:monospace;white-space:pre}"
      ".bits tr.set td{font-weight:bold}.runs th,.runs td{padding:2px 6px}.runs th{font-size:14px}"
      ".runs td{font:13px monospace;white-space:pre}.runs td:nth-child(2){font:14px sans-serif}"
      ".runs td:nth-child(3){white-space:normal}"
      ".runs tr.battery{background:#ffe0b2}.runs tr.low,.runs tr.failed{background:#ffcdd2}"
      ".runs tr.silent{color:#757575}.note{color:#616161;margin:.2em 0}"
      ".swatch{background:#ffe0b2;padding:0 .3em}"
      "figure.chart{margin:4px 0 12px}"
      "figcaption{display:flex;flex-wrap:wrap;justify-content:space-between;column-gap:1em;"
      "font-size:14px}.key.s1{color:#1565c0}.key.s2{color:#c62828}"
      // Drawn at the width it is shown at: the margins hold the value labels
      // on the left and the last time label's overhang on the right.
      "svg.chart{display:block;width:calc(100% - 64px);margin:4px 20px 0 44px}"
      "svg.chart,svg.chart svg{overflow:visible}"
      ".grid{stroke:#e0e0e0;stroke-width:1;vector-effect:non-scaling-stroke}.battery{fill:#ffe0b2}"
      ".line{fill:none;stroke-width:1.5;stroke-linejoin:round;stroke-linecap:round;"
      "vector-effect:non-scaling-stroke}"
      ".line.s1{stroke:#1565c0}.line.s2{stroke:#c62828}.point.s1{fill:#1565c0}.point.s2{fill:#"
      "c62828}"
      "text{font-family:sans-serif;font-size:12px;fill:#424242}text.axis{font-size:11px}"
      // A phone: every other time label, and one card per run.
      "@media (max-width:600px){h1{font-size:2em}th,td{padding:2px 4px}text.odd{display:none}"
      ".runs,.runs tbody,.runs tr{display:block}.runs tr:first-child{display:none}"
      ".runs tr{padding:4px 6px;border-bottom:1px solid #e0e0e0}"
      ".runs td{display:inline-block;border:0;padding:0 1em 0 0}.runs td:empty{display:none}"
      ".runs td:nth-child(2){display:inline;padding:0}.runs td:nth-child(2)::after{content:\"\\A\";"
      "white-space:pre}" +
      RunCardLabels() + "}";
  return style;
}

// The browser hashes the exact text between the style tags, so even a line break added there would
// make it reject the style. The digest is passed with its length because it may contain zero
// bytes; its 32 bytes become 44 Base64 characters.
std::string ContentSecurityPolicy() {
  const std::array<uint8_t, 32> digest = Sha256(PageStyle());
  return "default-src 'none'; style-src 'sha256-" +
         Base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

std::string StatusPageHtml(const std::vector<HistoryEntry>& history, int64_t written_at,
                           const LocalTimeOf& local_time, std::optional<int64_t> power_off_at) {
  // back() must not be called on an empty vector, so a page without runs counts as one without an
  // answer, as in Header.
  const UpsState state = history.empty() ? UpsState::kNoAnswer : StateOf(history.back());
  // The history goes into the page twice: as the block in the head that a later run reads back,
  // and as the visible body. The refresh tag reloads the file every 60 seconds, so an open page
  // picks up later saves without a script.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
      ContentSecurityPolicy() +
      "\">\n<meta http-equiv=\"refresh\" content=\"60\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
      kGeneratorMeta + " " LINEWATCHER_VERSION "\">\n" + HistoryBlock(history) +
      "\n<title>UPS: " + StateWords(state) + "</title>\n<style>" + PageStyle() +
      "</style>\n</head>\n<body>\n";
  out += Header(history, written_at, local_time, power_off_at);
  out += ValuesAndBits(history, local_time);
  out += Charts(history, local_time);
  out += LatestRuns(history, local_time);
  return out + "</body>\n</html>\n";
}

std::string StatusPageHtmlWithin(std::vector<HistoryEntry>& history, int64_t written_at,
                                 const LocalTimeOf& local_time, size_t max_bytes,
                                 std::optional<int64_t> power_off_at) {
  // Each round renders the page anew and compares its length in bytes. `history` is the caller's
  // own vector, and its smaller size afterwards is how StatusPage::Save learns that entries were
  // dropped.
  for (;;) {
    std::string page = StatusPageHtml(history, written_at, local_time, power_off_at);
    if (page.size() <= max_bytes) return page;
    // Half of one entry is zero, so without this exit a single entry that is too long would loop
    // for ever.
    if (history.size() <= 1) return "";
    // Rounds down, so an odd count keeps the larger part: 100 entries become 50, then 25, then 13.
    history.erase(history.begin(),
                  history.begin() + static_cast<std::ptrdiff_t>(history.size() / 2));
  }
}

}  // namespace lw
