#include "outputs/run_events.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

using Texts = std::vector<std::u16string>;

TEST(FilledText, PutsEachInsertInItsPlace) {
  const struct {
    const char16_t* text;
    Texts inserts;
    const char16_t* filled;
  } cases[] = {
      {u"порт \"%1\": %2, %3", {u"COM3", u"220.5V", u"012%"}, u"порт \"COM3\": 220.5V, 012%"},
      {u"%2%1", {u"a", u"b"}, u"ba"},
      {u"%1 and %3", {u"a"}, u"a and "},  // an insert that is not there
      {u"100% and %", {}, u"100% and %"},
      {u"%10", Texts(10, u"x"), u"x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FilledText(c.text, c.inserts), c.filled) << "case " << (&c - cases);
}

// Text from the line or the user goes in as an insert that can neither
// break a line of a log nor end the insert early.
TEST(StateEvent, ShowsOutsideTextSafely) {
  const AcceptedStatus status{0, u"CO\tM3",
                              u"(2\xE9"
                              u"0.5 000.0 220.5 012 50.0 13.6 3\x01.0 10001000\r"};
  const std::vector<SystemEvent> events{StateEvent(status, {u"CO\tM3"})};
  EXPECT_EQ(events[0].inserts, (Texts{u"CO\\x09M3", u"2\\xE90.5V", u"000.0V", u"220.5V", u"012%",
                                      u"50.0Hz", u"13.6V", u"3\\x01.0C", u"10001000"}));
  EXPECT_EQ(events[0].text.find(u'\t'), std::u16string::npos);
}

// The beeper event follows the bit as every output reads it: a byte that
// is not "1" shows the beeper off, so only a UPS still sounding after the
// command keeps the event out.
TEST(BeeperEvent, SilencedWhenTheLastStatusShowsItOff) {
  const struct {
    const char* name;
    bool command_sent;
    char16_t beeper_byte;
    bool reported;
  } cases[] = {
      {"silenced", true, u'0', true},
      {"the UPS ignored the command", true, u'1', false},
      {"a byte neither 0 nor 1", true, u'x', true},
      {"no command sent", false, u'0', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string reply = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001000\r";
    reply[45] = c.beeper_byte;
    const std::optional<SystemEvent> event =
        BeeperEvent(AcceptedStatus{0, u"COM3", reply}, c.command_sent);
    ASSERT_EQ(event.has_value(), c.reported);
    if (c.reported) {
      EXPECT_EQ(event->id, 1006);
      EXPECT_EQ(event->inserts, Texts{u"COM3"});
    }
  }
  EXPECT_FALSE(BeeperEvent(std::nullopt, true));
}

// One rule for a port name in every event that names it: control
// characters and '%' as \xHH, anything else as it is.
TEST(StateEvent, PortNamesShownByOneRule) {
  const struct {
    std::u16string name, shown;
  } cases[] = {
      {u"CO\tM3", u"CO\\x09M3"},
      {u"COM\x7F"
       u"3",
       u"COM\\x7F3"},
      {u"COM\x85"
       u"3",
       u"COM\\x853"},  // C1: NEL
      {u"\x1B]0;t\x07", u"\\x1B]0;t\\x07"},
      {u"%%1 %1", u"\\x25\\x251 \\x251"},
      {u"/dev/ttyUSB0 «ИБП»", u"/dev/ttyUSB0 «ИБП»"},
  };
  const std::u16string reply = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001000\r";
  for (const auto& c : cases) {
    const AcceptedStatus status{0, c.name, reply};
    EXPECT_EQ(BeeperEvent(status, true)->inserts, Texts{c.shown});
    EXPECT_EQ(StateEvent(status, {c.name}).inserts[0], c.shown);
    EXPECT_EQ(StateEvent(std::nullopt, {c.name}).inserts, Texts{c.shown});
  }
}

TEST(StateEvent, PercentOfAReplyShownAsItsCode) {
  const AcceptedStatus status{0, u"COM3", u"(2%%.5 000.0 220.5 012 50.0 13.6 30.0 00001000\r"};
  EXPECT_EQ(StateEvent(status, {}).inserts[1], u"2\\x25\\x25.5V");
}

TEST(StateEvent, TextIsTheMessageWithItsInserts) {
  const std::vector<SystemEvent> events{StateEvent(std::nullopt, {u"", u"COM3", u"COM1", u"COM3"})};
  EXPECT_EQ(events[0].text, u"UPS не отвечает. Опрошенные порты: COM3, COM1.");
}

}  // namespace
}  // namespace lw
