/*
 * Checks the list format on its own, then runs the whole search against fake ports and a fake log.
 * Each search test sets up devices and the system's port list, calls FindUps, and compares the
 * findings with the logged lines, whose order shows which stages ran.
 */
#include "app/ups_search.h"

#include <gtest/gtest.h>

#include "ups/fake_ups_run.h"

namespace lw {
namespace {

using Lines = std::vector<std::u16string>;

TEST(CommaForm, Table) {
  const struct {
    Lines items;
    const char16_t* text;
  } cases[] = {
      {{}, u""},
      {{u""}, u"\"\""},
      {{u"COM1", u"COM3"}, u"COM1,COM3"},
      {{u"COM1", u""}, u"COM1,"},
      {{u"my port", u"a,b", u"q\"x", u"t\tx"}, u"\"my port\",\"a,b\",\"q\"\"x\",\"t\tx\""},
  };
  // The loop variable refers into the array, so the pointer difference is the row's index and
  // names the failing case.
  for (const auto& c : cases) EXPECT_EQ(CommaForm(c.items), c.text) << "case " << (&c - cases);
}

// GoogleTest builds a new fixture for each test, so ports, log and candidates never carry over.
struct SearchTest : ::testing::Test, FakeUpsRun {
  RunSettings settings;
  Lines PortCandidates;

  // The attempt lines and list lines the search logged, in order.
  Lines SearchLines() const {
    Lines lines;
    // Keeps only messages with the search's own prefixes, so the dialogue's other log lines cannot
    // upset the comparisons.
    for (const std::u16string& m : Messages()) {
      if (m.starts_with(u"Попытка") || m.starts_with(u"Из реестра") ||
          m.starts_with(u"Перебором") || m.starts_with(u"UPS не"))
        lines.push_back(m);
    }
    return lines;
  }
};

TEST_F(SearchTest, UpsOnTheNamedPortEndsTheSearch) {
  settings.use_port = u"com12";
  // The device sits under the full upper-case path while the setting says "com12": the open must
  // use the path, and the log must keep the name as given.
  AnswerLikeAUps(ports.AddDevice(u"\\\\.\\COM12"));
  ports.listed = {{ListedPort::Kind::kText, u"COM1"}};
  ports.expected = {{u"\\\\.\\COM12"}, false};  // nothing listed, nothing else opened
  EXPECT_TRUE(FindUps(context, settings, PortCandidates).last_status);
  EXPECT_EQ(SearchLines(), Lines{u"Попытка связи через \"com12\" ..."});
  EXPECT_EQ(ports.open_attempts, Lines{u"\\\\.\\COM12"});
  EXPECT_EQ(ports.unexpected, Lines{});
  EXPECT_EQ(log.StatusReport()[2], u"IPPON UPS на порту \"com12\"");
}

TEST_F(SearchTest, TheRequestComesFromTheSettings) {
  settings.use_port = u"COM3";
  settings.beeper_off = u"True";
  settings.ups_command = u"T\r";
  FakeSerialLine& line = ports.AddDevice(u"COM3");
  // The last digit starts as 1 and is 0 in the final reply below, so last_status has to come from
  // the second Q1, sent after Q and T.
  AnswerLikeAUps(line, "00001001");
  const RunFindings found = FindUps(context, settings, PortCandidates);
  EXPECT_EQ(line.writes, (std::vector<std::string>{"Q1\r", "Q\r", "T\r", "Q1\r"}));
  EXPECT_TRUE(found.beeper_silenced);
  ASSERT_TRUE(found.last_status);
  EXPECT_EQ(found.last_status->reply, u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001000\r");
}

TEST_F(SearchTest, SecondListedPortAnswers) {
  ports.AddDevice(u"COM1");  // opens, but stays silent
  AnswerLikeAUps(ports.AddDevice(u"COM3"));
  // COM4 would answer too, but no attempt line for it is expected, which proves that the search
  // stops at COM3.
  AnswerLikeAUps(ports.AddDevice(u"COM4"));
  ports.listed = {{ListedPort::Kind::kText, u"COM1"},
                  {ListedPort::Kind::kText, u"COM3"},
                  {ListedPort::Kind::kText, u"COM4"}};
  EXPECT_TRUE(FindUps(context, settings, PortCandidates).last_status);
  EXPECT_EQ(SearchLines(),
            (Lines{u"Попытка связи через \"\" ...",
                   u"Из реестра системы получены порты: \"COM1,COM3,COM4\"",
                   u"Попытка связи через \"COM1\" ...", u"Попытка связи через \"COM3\" ..."}));
}

TEST_F(SearchTest, ProbingFindsAnUnlistedUps) {
  settings.use_port = u"COM2";
  ports.AddDevice(u"COM2");  // silent, and tried again when probed
  AnswerLikeAUps(ports.AddDevice(u"\\\\.\\COM40"));
  const RunFindings found = FindUps(context, settings, PortCandidates);
  ASSERT_TRUE(found.last_status);
  EXPECT_EQ(found.last_status->port_name, u"COM40");
  EXPECT_EQ(found.ports_tried, (Lines{u"COM2", u"COM2", u"COM40"}));
  EXPECT_FALSE(found.beeper_silenced);
  // The quotes around the empty registry list belong to the message itself; CommaForm gives
  // nothing for an empty list.
  EXPECT_EQ(SearchLines(),
            (Lines{u"Попытка связи через \"COM2\" ...", u"Из реестра системы получены порты: \"\"",
                   u"Перебором получены порты: \"COM2,COM40\"", u"Попытка связи через \"COM2\" ...",
                   u"Попытка связи через \"COM40\" ..."}));
  // Only the probed names remain here, in the order they were tried.
  EXPECT_EQ(PortCandidates, (Lines{u"COM2", u"COM40"}));
}

TEST_F(SearchTest, NoUpsAnywhere) {
  ports.AddDevice(u"COM1");
  ports.listed = {{ListedPort::Kind::kText, u"COM1"}};
  const RunFindings found = FindUps(context, settings, PortCandidates);
  EXPECT_FALSE(found.last_status);
  // The empty name is the unset use_port; COM1 appears twice because it is tried once as listed
  // and once as probed.
  EXPECT_EQ(found.ports_tried, (Lines{u"", u"COM1", u"COM1"}));
  EXPECT_EQ(SearchLines(),
            (Lines{u"Попытка связи через \"\" ...", u"Из реестра системы получены порты: \"COM1\"",
                   u"Попытка связи через \"COM1\" ...", u"Перебором получены порты: \"COM1\"",
                   u"Попытка связи через \"COM1\" ...", u"UPS не найден!"}));
}

}  // namespace
}  // namespace lw
