/*
 * Tests the history block by writing it, damaging it and reading it back. Answered and Silent
 * build the two kinds of entry, and TimesOf reduces a result to its times where only the choice of
 * surviving lines matters. Blocks written by hand stand in for cut or edited pages, and further
 * tests cover the limits on count, time, clock slack and format version.
 */
#include "outputs/page_history.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// 38 characters; eight bits and the carriage return bring the reply to 47.
const std::u16string kFields = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 ";

HistoryEntry Answered(int64_t t, std::u16string port = u"COM3", std::u16string bits = u"00001001") {
  return HistoryEntry{t, std::move(port), kFields + bits + u"\r"};
}

HistoryEntry Silent(int64_t t) { return HistoryEntry{t, {}, {}}; }

// The run that reads the blocks.
constexpr int64_t kNow = 1364979907;

// Times from `since` on.
std::vector<int64_t> TimesOf(const std::vector<HistoryEntry>& entries, int64_t since = 0) {
  std::vector<int64_t> times;
  for (const HistoryEntry& e : entries) times.push_back(e.unix_seconds - since);
  return times;
}

TEST(PageHistory, RoundTripsWhateverThePortAndReplyHold) {
  std::u16string odd_reply = Answered(0).reply;
  const char16_t odd[] = {0x00, 0x01, u'-', u'-',  u'>',  u'<', u'%', u'&',
                          0x7F, 0x80, 0xFF, u'\n', u'\r', u' ', u'!'};
  // Fifteen characters replace fifteen from position 8 on, so the reply keeps its length, its
  // opening bracket and its bits. The explicit size is needed because the array starts with a zero
  // character.
  odd_reply.replace(8, std::size(odd), odd, std::size(odd));
  const std::vector<HistoryEntry> entries = {
      Answered(1364979907),
      Silent(1364980207),
      Answered(946684800, u"\\\\.\\COM12"),                      // the earliest time that counts
      Answered(kNow + 86400, u"/dev/serial/by-id/usb a%b-->c"),  // and the latest
      Answered(1364980507, u"КОМ 3<&>\"", u"11111111"),
      Answered(1364980807, std::u16string(u"ttyS") + char16_t{0xDC80}),  // a byte of no codeset
      HistoryEntry{1364981107, u"COM1", odd_reply},
  };
  const std::string block = HistoryBlock(entries);
  EXPECT_EQ(ReadHistoryBlock("<html>" + block + "</html>"), entries);

  // Nothing in the data can close the comment or open markup.
  const std::string body = block.substr(4, block.size() - 7);
  // The body leaves out the four characters of "<!--" and the three of "-->", seven in all, so
  // that hyphens and brackets found here could only come from what lies between.
  EXPECT_EQ(body.find("--"), std::string::npos) << block;
  EXPECT_EQ(body.find_first_of("<>&"), std::string::npos) << block;
}

TEST(PageHistory, KeepsTheLastWeekOfRuns) {
  std::vector<HistoryEntry> entries;
  // One entry more than the limit, so that exactly entry 0 must go. Each seventh entry is silent,
  // which mixes both line forms.
  for (int64_t i = 0; i < static_cast<int64_t>(kMaxHistoryEntries) + 1; ++i)
    entries.push_back(i % 7 ? Answered(kNow + i) : Silent(kNow + i));
  const std::vector<HistoryEntry> read = ReadHistoryBlock(HistoryBlock(entries));
  ASSERT_EQ(read.size(), kMaxHistoryEntries);
  EXPECT_EQ(read.front(), entries[1]);
  EXPECT_EQ(read.back(), entries.back());

  // Capping the vector directly must give the same entries as writing and reading it.
  CapHistory(entries);
  EXPECT_EQ(entries, read);
}

TEST(PageHistory, DamagedBlocksKeepTheEntriesThatAreWhole) {
  // Times from 2001-09-09 01:46:40 UTC, the seconds after it given in full.
  const int64_t since = 1000000000;
  // The leading digits of a time: with "100" appended it reads 1000000100, which TimesOf shows as
  // 100.
  const std::string t = "1000000";
  const std::string start = std::string(kHistoryBlockStart) + "1\n";
  const std::string one =
      t + "100 COM3 (220.5%20000.0%20220.5%20012%2050.0%2013.6%2030.0%2000001001%0D\n";
  const std::string two = t + "200\n";
  const std::string three =
      t + "300 COM4 (220.5%20000.0%20220.5%20012%2050.0%2013.6%2030.0%2010001001%0D\n";
  // The damage is mostly confined to one line, and the good lines around it must survive. "2O0"
  // holds a letter O; the reply one short loses its "%0D" and decodes to 46 characters; the raw
  // byte case has a full reply, so only the "<" in the port can refuse it; 5000 characters exceed
  // kLongestHistoryLine. Entries out of order or with equal times stay as they are, since reading
  // neither sorts nor removes duplicates.
  const struct {
    const char* what;
    std::string page;
    std::vector<int64_t> kept;
  } cases[] = {
      {"whole", start + one + two + three + "-->", {100, 200, 300}},
      {"cut inside the last entry", start + one + two + three.substr(0, 30), {100, 200}},
      {"cut inside its time", start + one + two + t + "30", {100, 200}},
      {"cut after a line feed", start + one + two, {100, 200}},
      {"a time that is no number", start + one + t + "2O0\n" + three + "-->", {100, 300}},
      {"a time with a sign of its own",
       start + one + "+" + t + "200\n" + three + "-->",
       {100, 300}},
      {"a bad escape", start + one + t + "200 COM3 (220.5%2G000\n" + three + "-->", {100, 300}},
      {"a blank where none belongs", start + one + t + "200 \n" + three + "-->", {100, 300}},
      {"four fields", start + one + t + "200 COM3 (x y\n" + three + "-->", {100, 300}},
      {"a reply one short", start + one.substr(0, one.size() - 4) + "\n" + three + "-->", {300}},
      {"a reply without its layout",
       start + t + "100 COM3 " + std::string(47, 'x') + "\n" + three + "-->",
       {300}},
      {"a raw byte from an editor",
       start + one + t + "200 COM<3> " + three.substr(t.size() + 9) + three + "-->",
       {100, 300}},
      {"a huge entry",
       start + one + t + "200 " + std::string(5000, 'C') + " x\n" + three + "-->",
       {100, 300}},
      {"out of time order", start + three + one + two + "-->", {300, 100, 200}},
      {"the same time twice", start + one + one + "-->", {100, 100}},
      {"lines ending in CR LF", start + t + "100\r\n" + t + "200\r\n-->", {100, 200}},
      {"the version line too", std::string(kHistoryBlockStart) + "1\r\n" + t + "100\r\n-->", {100}},
      {"closed early by a hand edit", start + one + "-->" + two + three + "-->", {100}},
      {"a version it does not know", std::string(kHistoryBlockStart) + "2\n" + one + "-->", {}},
      {"a version with more after it", std::string(kHistoryBlockStart) + "1 x\n" + one + "-->", {}},
      {"no line after the version", std::string(kHistoryBlockStart) + "1", {}},
      {"no block", "<html><!-- " + t + "100 -->" + one + "</html>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TimesOf(ReadHistoryBlock(c.page), since), c.kept) << c.what;
}

TEST(PageHistory, NewestEntryAfterTheClockBeyondTheSlack) {
  // The newest entry stands in the middle, so taking the first or the last one would fail.
  const std::vector<HistoryEntry> history{
      {kNow - 300, {}, {}}, {kNow + 7200, {}, {}}, {kNow + 3600, {}, {}}};
  const std::optional<int64_t> none;
  // The limit is strict: an entry exactly 60 seconds ahead of the clock gives nothing, one 61
  // seconds ahead is reported.
  const struct {
    int64_t now;
    std::optional<int64_t> newest;
  } cases[] = {
      {kNow, kNow + 7200},                       // two hours behind
      {kNow + 7200, none},                       // right
      {kNow + 7200 - kClockSlackSeconds, none},  // within what two machines differ by
      {kNow + 7199 - kClockSlackSeconds, kNow + 7200},
      {kNow + 86400 * 2, none},
  };
  for (const auto& c : cases) EXPECT_EQ(NewestAfter(history, c.now), c.newest) << c.now - kNow;
  EXPECT_EQ(NewestAfter({}, kNow), none);
}

TEST(PageHistory, AnEditedPageOfManyEntriesKeepsItsLastWeek) {
  std::string page = std::string(kHistoryBlockStart) + "1\n";
  const size_t count = 5 * kMaxHistoryEntries + 3;
  for (size_t i = 0; i < count; ++i) page += std::to_string(kNow + i) + "\n";
  const std::vector<HistoryEntry> read = ReadHistoryBlock(page + "-->");
  ASSERT_EQ(read.size(), kMaxHistoryEntries);
  // The first entry kept is number 10083 - 2016 = 8067.
  EXPECT_EQ(read.front().unix_seconds, kNow + static_cast<int64_t>(count - kMaxHistoryEntries));
  EXPECT_EQ(read.back().unix_seconds, kNow + static_cast<int64_t>(count - 1));
}

// A clock set wrong, or an edit, leaves a time no run could have had: it
// is dropped like a damaged line, whatever it would do to the charts.
// Times after the reading run's own are kept: its clock may be the one
// that is behind.
TEST(PageHistory, TimesOutsideThePlausibleWindowAreDropped) {
  // Both ends of the window are tested with the second just outside them. The times of eighteen
  // digits still parse as numbers, so it is the window that refuses them.
  const struct {
    const char* time;
    bool kept;
  } cases[] = {
      {"946684799", false},                                   // 1999-12-31 23:59:59 UTC
      {"946684800", true},                                    // 2000-01-01 00:00:00 UTC
      {"1364979907", true},                                   // a run's time
      {"1365066308", true},                                   // more than a day after it
      {"1577836800", true},                                   // 2020-01-01
      {"4102444800", true},                                   // 2100-01-01 00:00:00 UTC
      {"4102444801", false},         {"16725225600", false},  // 2500-01-01
      {"32503680000", false},                                 // 3000-01-01
      {"999999999999999999", false}, {"-999999999999999999", false}, {"0", false},
  };
  for (const auto& c : cases) {
    // The time stands once alone and once with a port and reply, after a line that is good in
    // itself. So three entries are read when it is kept and one when not, which shows that both
    // line forms obey the window.
    const std::string page = std::string(kHistoryBlockStart) + "1\n1000000000\n" + c.time + "\n" +
                             c.time +
                             " COM3 (220.5%20000.0%20220.5%20012%2050.0%2013.6%20"
                             "30.0%2000001001%0D\n-->";
    EXPECT_EQ(ReadHistoryBlock(page).size(), c.kept ? 3u : 1u) << c.time;
  }
}

TEST(PageHistory, ABlockOfANewerFormatIsToldApart) {
  // The version ends at the first blank or line end, so "2 more" is newer while "1 x" is not,
  // although ReadHistoryBlock refuses that one too. The number of twenty nines does not fit in 64
  // bits and must still compare as greater.
  const std::pair<std::string, bool> cases[] = {
      {"2\n", true},  {"10\n", true},  {"2 more\n", true}, {"99999999999999999999\n", true},
      {"2", true},  // a page cut there
      {"1\n", false}, {"01\n", false}, {"0\n", false},     {"1 x\n", false},
      {"x\n", false}, {"\n", false},
  };
  for (const auto& [version, newer] : cases)
    EXPECT_EQ(HoldsNewerHistory("<html>" + std::string(kHistoryBlockStart) + version + "-->"),
              newer)
        << version;
  // The start mark ends in a blank, so "history2" does not match it and the page counts as having
  // no block.
  EXPECT_FALSE(HoldsNewerHistory("<html>no block<!--linewatcher-history2\n-->"));
}

}  // namespace
}  // namespace lw
