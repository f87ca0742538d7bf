/*
 * Checks the metrics text from the escaping of labels up to whole outputs. Two tests compare
 * complete texts, one without and one with a status, so an extra or moved line fails them. The
 * last test builds replies with Reply, parses the result with Samples and looks up single values
 * through keys made by Value and Flag.
 */
#include "outputs/metrics_text.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace lw {
namespace {

// Bits five and eight are set, which the expected text shows as line_interactive and beeper_on.
const std::u16string kReply = u"(220.5 000.0 220.5 012 50.0 13.6 30.0 00001001\r";

std::optional<AcceptedStatus> Status(const std::u16string& reply) {
  // Seven seconds before the 1364979907 that the tests pass as the writing time, so a mix-up of
  // the two timestamps shows.
  return AcceptedStatus{1364979900, u"COM1", reply};
}

// Sample lines by what stands before their value: `name{labels}` -> value.
std::map<std::string, std::string> Samples(const std::string& text) {
  std::map<std::string, std::string> samples;
  size_t begin = 0;
  // Only text up to a line feed counts as a line, so a last sample without one would be missing
  // from the map.
  for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = text.substr(begin, end - begin);
    if (line.rfind('#', 0) == 0) continue;
    // The last blank is the one before the value; searching from the end keeps blanks inside a
    // label value in the key.
    const size_t blank = line.rfind(' ');
    samples[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return samples;
}

TEST(LabelValue, EscapesBackslashQuoteAndLineFeedInUtf8) {
  // The name \\.\COM12 holds three backslashes and comes out with six.
  EXPECT_EQ(LabelValue(u"\\\\.\\COM12"), "\\\\\\\\.\\\\COM12");
  // Carriage return and tab pass unchanged; only the line feed turns into a backslash and an n.
  EXPECT_EQ(LabelValue(u"a\"b\nc\rd\te"), "a\\\"b\\nc\rd\te");
  // Each Cyrillic letter takes two bytes. The "3" stands in a literal of its own because a hex
  // escape would otherwise take it in as a further digit.
  EXPECT_EQ(LabelValue(u"КОМ3"),
            "\xD0\x9A\xD0\x9E\xD0\x9C"
            "3");
}

// One port, one series, however the user spelled it.
TEST(PortLabel, ComNamesInUpperCaseOtherNamesAsGiven) {
  const struct {
    std::u16string name;
    std::u16string label;
  } cases[] = {
      {u"com3", u"COM3"},
      {u"Com12", u"COM12"},
      {u"\\\\.\\cOm12", u"\\\\.\\COM12"},
      {u"COM3", u"COM3"},
      {u"/dev/ttyUSB0", u"/dev/ttyUSB0"},
      {u"/dev/com3", u"/dev/com3"},
      {u"com", u"com"},
      {u"com3a", u"com3a"},
      {u"xcom3", u"xcom3"},
  };
  for (const auto& c : cases) EXPECT_EQ(PortLabel(c.name), c.label);
  // Shows that MetricsText puts the port through PortLabel and not just through LabelValue.
  EXPECT_NE(MetricsText(AcceptedStatus{1, u"com1", kReply}, 2).find("{port=\"COM1\"}"),
            std::string::npos);
}

TEST(MetricsText, RunWithoutStatusHasTheTwoRunMetricsOnly) {
  EXPECT_EQ(MetricsText(std::nullopt, 1364979907),
            "# HELP linewatcher_ups_found 1 when this run of linewatcher accepted a status reply "
            "from a UPS, else 0.\n"
            "# TYPE linewatcher_ups_found gauge\n"
            "linewatcher_ups_found 0\n"
            "# HELP linewatcher_last_run_timestamp_seconds When the last run of linewatcher wrote "
            "this file, in Unix time.\n"
            "# TYPE linewatcher_last_run_timestamp_seconds gauge\n"
            "linewatcher_last_run_timestamp_seconds 1364979907\n");
}

TEST(MetricsText, StatusGivesEveryMetricWithItsHelpAndType) {
  const std::string text = MetricsText(Status(kReply), 1364979907);
  // The values are rewritten, not copied: "000.0" becomes 0, "50.0" becomes 50, and the load "012"
  // becomes 0.12.
  const std::string expected_tail =
      "# HELP linewatcher_last_status_timestamp_seconds When the UPS status reply below came, "
      "in Unix time.\n"
      "# TYPE linewatcher_last_status_timestamp_seconds gauge\n"
      "linewatcher_last_status_timestamp_seconds{port=\"COM1\"} 1364979900\n"
      "# HELP ups_input_voltage_volts Input voltage of the UPS.\n"
      "# TYPE ups_input_voltage_volts gauge\n"
      "ups_input_voltage_volts{port=\"COM1\"} 220.5\n"
      "# HELP ups_input_fault_voltage_volts Input fault voltage of the UPS.\n"
      "# TYPE ups_input_fault_voltage_volts gauge\n"
      "ups_input_fault_voltage_volts{port=\"COM1\"} 0\n"
      "# HELP ups_output_voltage_volts Output voltage of the UPS.\n"
      "# TYPE ups_output_voltage_volts gauge\n"
      "ups_output_voltage_volts{port=\"COM1\"} 220.5\n"
      "# HELP ups_output_load_ratio Output load of the UPS as a share of its rated load.\n"
      "# TYPE ups_output_load_ratio gauge\n"
      "ups_output_load_ratio{port=\"COM1\"} 0.12\n"
      "# HELP ups_output_frequency_hertz Output frequency of the UPS.\n"
      "# TYPE ups_output_frequency_hertz gauge\n"
      "ups_output_frequency_hertz{port=\"COM1\"} 50\n"
      "# HELP ups_battery_voltage_volts Battery voltage of the UPS.\n"
      "# TYPE ups_battery_voltage_volts gauge\n"
      "ups_battery_voltage_volts{port=\"COM1\"} 13.6\n"
      "# HELP ups_temperature_celsius Temperature of the UPS.\n"
      "# TYPE ups_temperature_celsius gauge\n"
      "ups_temperature_celsius{port=\"COM1\"} 30\n"
      "# HELP ups_status_flag Status bits of the UPS: 1 when the bit is \"1\", else 0.\n"
      "# TYPE ups_status_flag gauge\n"
      "ups_status_flag{port=\"COM1\",flag=\"utility_fail\"} 0\n"
      "ups_status_flag{port=\"COM1\",flag=\"battery_low\"} 0\n"
      "ups_status_flag{port=\"COM1\",flag=\"avr_active\"} 0\n"
      "ups_status_flag{port=\"COM1\",flag=\"ups_failed\"} 0\n"
      "ups_status_flag{port=\"COM1\",flag=\"line_interactive\"} 1\n"
      "ups_status_flag{port=\"COM1\",flag=\"test_in_progress\"} 0\n"
      "ups_status_flag{port=\"COM1\",flag=\"shutdown_active\"} 0\n"
      "ups_status_flag{port=\"COM1\",flag=\"beeper_on\"} 1\n";
  std::string head = MetricsText(std::nullopt, 1364979907);
  // The text replaced is 23 characters long. The search finds the sample and not the HELP line,
  // where the name is followed by " 1 when".
  head.replace(head.find("linewatcher_ups_found 0"), 23, "linewatcher_ups_found 1");
  EXPECT_EQ(text, head + expected_tail);
}

// A reply of the 47-character layout from its seven fields and eight bits.
std::u16string Reply(const std::vector<std::u16string>& fields, const std::u16string& bits) {
  // The widths add up to 30; with seven blanks, the bracket, eight bits and the carriage return
  // that makes 47.
  const size_t widths[] = {5, 5, 5, 3, 4, 4, 4};
  std::u16string reply = u"(";
  for (size_t i = 0; i < fields.size(); ++i) {
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_EQ(fields[i].size(), widths[i]) << "field " << i + 1;
    reply += fields[i] + u" ";
  }
  EXPECT_EQ(bits.size(), 8u);
  return reply + bits + u"\r";
}

const char* const kFlagNames[] = {"utility_fail",    "battery_low",      "avr_active",
                                  "ups_failed",      "line_interactive", "test_in_progress",
                                  "shutdown_active", "beeper_on"};

// Sample keys for port COM1.
std::string Value(const char* metric) { return std::string(metric) + "{port=\"COM1\"}"; }
std::string Flag(const char* name) {
  return std::string("ups_status_flag{port=\"COM1\",flag=\"") + name + "\"}";
}

TEST(MetricsText, OddFieldsLeaveTheirSampleOutAndOnlyAOneSetsAFlag) {
  // Each reply keeps the field widths and spoils only what the fields hold. Blanks around digits,
  // a decimal comma, dashes and letters inside a number make a metric vanish, while "-5.0" is a
  // good number and a load of "1.5" becomes 0.015. In the last case the bits literal is split
  // after \x01 so that the "2" does not join the escape; only its seventh character is a "1".
  const struct {
    std::u16string reply;
    std::vector<std::string> absent;             // metrics without header or sample
    std::map<std::string, std::string> present;  // sample key -> value
  } cases[] = {
      {Reply({u"220.5", u"000.0", u"220.5", u"012", u"50.0", u"13.6", u"--.-"}, u"00001001"),
       {"ups_temperature_celsius"},
       {{Value("ups_battery_voltage_volts"), "13.6"}, {Flag("beeper_on"), "1"}}},
      {Reply({u" 220 ", u"--.--", u"220.5", u"012", u"50,0", u"13.6", u"30.0"}, u"00001001"),
       {"ups_input_voltage_volts", "ups_input_fault_voltage_volts", "ups_output_frequency_hertz"},
       {{Value("ups_output_voltage_volts"), "220.5"}, {Value("ups_temperature_celsius"), "30"}}},
      {Reply({u"220.5", u"000.0", u"220.5", u"1.5", u"50.0", u"13.6", u"-5.0"}, u"00001001"),
       {},
       {{Value("ups_output_load_ratio"), "0.015"}, {Value("ups_temperature_celsius"), "-5"}}},
      {Reply({u"2x0.5", u"00 .0", u"220.5", u"???", u"50.0", u"13.6", u"30.0"}, u"11111111"),
       {"ups_input_voltage_volts", "ups_input_fault_voltage_volts", "ups_output_load_ratio"},
       {{Flag("utility_fail"), "1"}, {Flag("test_in_progress"), "1"}, {Flag("beeper_on"), "1"}}},
      // A beeper that was just switched off, and bits that are neither "0" nor "1".
      {Reply({u"220.5", u"000.0", u"220.5", u"012", u"50.0", u"13.6", u"30.0"},
             u"0 x\x01"
             u"2o1 "),
       {},
       {{Flag("battery_low"), "0"},
        {Flag("avr_active"), "0"},
        {Flag("ups_failed"), "0"},
        {Flag("line_interactive"), "0"},
        {Flag("shutdown_active"), "1"},
        {Flag("beeper_on"), "0"}}},
  };
  for (const auto& c : cases) {
    const std::string text = MetricsText(Status(c.reply), 1364979907);
    const std::map<std::string, std::string> samples = Samples(text);
    // The index comes from the element's address, so `c` has to stay a reference into `cases`.
    const std::string what = "case " + std::to_string(&c - cases);
    EXPECT_EQ(samples.at("linewatcher_ups_found"), "1") << what;
    // Flags must be there in each case, whatever the number fields hold.
    for (const char* name : kFlagNames) EXPECT_EQ(samples.count(Flag(name)), 1u) << what << name;
    // This searches the raw text and not the samples, because Samples skips the HELP and TYPE
    // lines that must be absent too.
    for (const std::string& metric : c.absent)
      EXPECT_EQ(text.find(metric), std::string::npos) << what << " " << metric;
    for (const auto& [key, value] : c.present) {
      // ASSERT stops here on a missing key, before at() below would throw.
      ASSERT_EQ(samples.count(key), 1u) << what << " " << key;
      EXPECT_EQ(samples.at(key), value) << what << " " << key;
    }
    // found, run time, status time, the seven values less the absent ones, eight flags
    EXPECT_EQ(samples.size(), 3u + 7u - c.absent.size() + 8u) << what;
  }
}

}  // namespace
}  // namespace lw
