#include "ups/page_history.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

const std::u16string kFields = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 ";

HistoryEntry Answered(int64_t t, std::u16string port = u"COM3", std::u16string bits = u"00001001") {
  return HistoryEntry{t, std::move(port), kFields + bits + u"\r"};
}

HistoryEntry Silent(int64_t t) { return HistoryEntry{t, {}, {}}; }

std::vector<int64_t> TimesOf(const std::vector<HistoryEntry>& entries) {
  std::vector<int64_t> times;
  for (const HistoryEntry& e : entries) times.push_back(e.unix_seconds);
  return times;
}

TEST(PageHistory, RoundTripsWhateverThePortAndReplyHold) {
  std::u16string odd_reply = Answered(0).reply;
  const char16_t odd[] = {0x00, 0x01, u'-', u'-', u'>', u'<', u'%', u'&', 0x7F, 0x80, 0xFF,
                          u'\n', u'\r', u' ', u'!'};
  odd_reply.replace(8, std::size(odd), odd, std::size(odd));
  const std::vector<HistoryEntry> entries = {
      Answered(1364979907),
      Silent(1364980207),
      Answered(0, u"\\\\.\\COM12"),
      Answered(-5, u"/dev/serial/by-id/usb a%b-->c"),
      Answered(1364980507, u"КОМ 3<&>\"", u"11111111"),
      Answered(1364980807, std::u16string(u"ttyS") + char16_t{0xDC80}),  // a byte of no codeset
      HistoryEntry{1364981107, u"COM1", odd_reply},
  };
  const std::string block = HistoryBlock(entries);
  EXPECT_EQ(ReadHistoryBlock("<html>" + block + "</html>"), entries);

  // Nothing in the data can close the comment or open markup.
  const std::string body = block.substr(4, block.size() - 7);
  EXPECT_EQ(body.find("--"), std::string::npos) << block;
  EXPECT_EQ(body.find_first_of("<>&"), std::string::npos) << block;
}

TEST(PageHistory, KeepsTheLastWeekOfRuns) {
  std::vector<HistoryEntry> entries;
  for (int64_t i = 0; i < static_cast<int64_t>(kMaxHistoryEntries) + 1; ++i)
    entries.push_back(i % 7 ? Answered(i) : Silent(i));
  const std::vector<HistoryEntry> read = ReadHistoryBlock(HistoryBlock(entries));
  ASSERT_EQ(read.size(), kMaxHistoryEntries);
  EXPECT_EQ(read.front(), entries[1]);
  EXPECT_EQ(read.back(), entries.back());

  CapHistory(entries);
  EXPECT_EQ(entries, read);
}

TEST(PageHistory, DamagedBlocksKeepTheEntriesThatAreWhole) {
  const std::string start = std::string(kHistoryBlockStart) + "1\n";
  const std::string one = "100 COM3 (220.5%20000.0%20220.5%20012%2050.0%2013.6%2030.0%2000001001%0D\n";
  const std::string two = "200\n";
  const std::string three = "300 COM4 (220.5%20000.0%20220.5%20012%2050.0%2013.6%2030.0%2010001001%0D\n";
  const struct {
    const char* what;
    std::string page;
    std::vector<int64_t> kept;
  } cases[] = {
      {"whole", start + one + two + three + "-->", {100, 200, 300}},
      {"cut inside the last entry", start + one + two + three.substr(0, 30), {100, 200}},
      {"cut inside its time", start + one + two + "30", {100, 200}},
      {"cut after a line feed", start + one + two, {100, 200}},
      {"a time that is no number", start + one + "2O0\n" + three + "-->", {100, 300}},
      {"a time with a sign of its own", start + one + "+200\n" + three + "-->", {100, 300}},
      {"a bad escape", start + one + "200 COM3 (220.5%2G000\n" + three + "-->", {100, 300}},
      {"a blank where none belongs", start + one + "200 \n" + three + "-->", {100, 300}},
      {"four fields", start + one + "200 COM3 (x y\n" + three + "-->", {100, 300}},
      {"a reply one short", start + one.substr(0, one.size() - 4) + "\n" + three + "-->", {300}},
      {"a reply without its layout", start + "100 COM3 " + std::string(47, 'x') + "\n" + three +
                                         "-->", {300}},
      {"a raw byte from an editor", start + one + "200 COM<3> " + three.substr(9) + three + "-->",
       {100, 300}},
      {"a huge entry", start + one + "200 " + std::string(5000, 'C') + " x\n" + three + "-->",
       {100, 300}},
      {"out of time order", start + three + one + two + "-->", {300, 100, 200}},
      {"the same time twice", start + one + one + "-->", {100, 100}},
      {"lines ending in CR LF", start + "100\r\n" + "200\r\n-->", {100, 200}},
      {"closed early by a hand edit", start + one + "-->" + two + three + "-->", {100}},
      {"a version it does not know", std::string(kHistoryBlockStart) + "2\n" + one + "-->", {}},
      {"a version with more after it", std::string(kHistoryBlockStart) + "1 x\n" + one + "-->",
       {}},
      {"no line after the version", std::string(kHistoryBlockStart) + "1", {}},
      {"no block", "<html><!-- 100 -->" + one + "</html>", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimesOf(ReadHistoryBlock(c.page)), c.kept) << c.what;
}

TEST(PageHistory, AnEditedPageOfManyEntriesKeepsItsLastWeek) {
  std::string page = std::string(kHistoryBlockStart) + "1\n";
  const size_t count = 5 * kMaxHistoryEntries + 3;
  for (size_t i = 0; i < count; ++i) page += std::to_string(i) + "\n";
  const std::vector<HistoryEntry> read = ReadHistoryBlock(page + "-->");
  ASSERT_EQ(read.size(), kMaxHistoryEntries);
  EXPECT_EQ(read.front().unix_seconds, static_cast<int64_t>(count - kMaxHistoryEntries));
  EXPECT_EQ(read.back().unix_seconds, static_cast<int64_t>(count - 1));
}

}  // namespace
}  // namespace lw
