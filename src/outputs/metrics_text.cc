/*
 * Builds the gauge text for one run by appending to a single string. MetricsText writes the run's
 * own two metrics first and returns there when no status was accepted. With a status it makes the
 * port label once, walks kFieldMetrics to cut and convert the reply's fields, and ends with one
 * sample for each status bit. A header has to go out before its samples, so AddHeader comes just
 * ahead of AddSample.
 */
#include "outputs/metrics_text.h"

#include "platform/text.h"
#include "ups/reply_number.h"
#include "ups/status_bits.h"
#include "ups/status_reply.h"

namespace lw {
namespace {

struct FieldMetric {
  const char* name;
  const char* help;
  ReplyField field;
  // Places the decimal point moves left: with 2, a load of "012" percent becomes the ratio 0.12.
  int shift;
};

constexpr FieldMetric kFieldMetrics[] = {
    {"ups_input_voltage_volts", "Input voltage of the UPS.", kInputVoltageField, 0},
    {"ups_input_fault_voltage_volts", "Input fault voltage of the UPS.", kInputFaultVoltageField,
     0},
    {"ups_output_voltage_volts", "Output voltage of the UPS.", kOutputVoltageField, 0},
    {"ups_output_load_ratio", "Output load of the UPS as a share of its rated load.",
     kOutputLoadField, 2},
    {"ups_output_frequency_hertz", "Output frequency of the UPS.", kOutputFrequencyField, 0},
    {"ups_battery_voltage_volts", "Battery voltage of the UPS.", kBatteryVoltageField, 0},
    {"ups_temperature_celsius", "Temperature of the UPS.", kTemperatureField, 0},
};

void AddHeader(std::string& out, const char* name, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n";
  out += std::string("# TYPE ") + name + " gauge\n";
}

void AddSample(std::string& out, const char* name, const std::string& labels,
               const std::string& value) {
  // The labels go in as they stand, so values in them must have been through LabelValue already.
  out += name;
  if (!labels.empty()) out += "{" + labels + "}";
  out += " " + value + "\n";
}

}  // namespace

std::string LabelValue(std::u16string_view value) {
  std::string out;
  // Going byte by byte is enough: UTF-8 bytes of a character beyond ASCII are all above 0x7F and
  // never equal one of the three escaped here.
  for (char c : ToUtf8(value)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out.push_back(c);
  }
  return out;
}

std::u16string PortLabel(std::u16string_view port_name) {
  const std::u16string upper = AsciiUpper(port_name);
  std::u16string_view name = upper;
  // Only the view loses the prefix; `upper` keeps it, so \\.\com12 is returned as \\.\COM12.
  if (name.rfind(u"\\\\.\\", 0) == 0) name.remove_prefix(4);
  // A bare "COM" without digits is not a port number and is returned as given.
  if (name.size() <= 3 || name.substr(0, 3) != u"COM") return std::u16string(port_name);
  for (char16_t c : name.substr(3))
    if (c < u'0' || c > u'9') return std::u16string(port_name);
  return upper;
}

std::string MetricsText(const std::optional<AcceptedStatus>& status, int64_t written_at) {
  std::string out;
  AddHeader(out, "linewatcher_ups_found",
            "1 when this run of linewatcher accepted a status reply from a UPS, else 0.");
  AddSample(out, "linewatcher_ups_found", "", status ? "1" : "0");
  AddHeader(out, "linewatcher_last_run_timestamp_seconds",
            "When the last run of linewatcher wrote this file, in Unix time.");
  AddSample(out, "linewatcher_last_run_timestamp_seconds", "", std::to_string(written_at));
  if (!status) return out;

  const std::string port = "port=\"" + LabelValue(PortLabel(status->port_name)) + "\"";
  AddHeader(out, "linewatcher_last_status_timestamp_seconds",
            "When the UPS status reply below came, in Unix time.");
  AddSample(out, "linewatcher_last_status_timestamp_seconds", port,
            std::to_string(status->unix_seconds));
  const std::u16string& reply = status->reply;
  for (const FieldMetric& metric : kFieldMetrics) {
    const std::optional<std::string> value =
        DecimalOf(FieldText(reply, metric.field), metric.shift);
    // Skipping ahead of AddHeader keeps a HELP and TYPE without a sample out of the text.
    if (!value) continue;
    AddHeader(out, metric.name, metric.help);
    AddSample(out, metric.name, port, *value);
  }
  AddHeader(out, "ups_status_flag", "Status bits of the UPS: 1 when the bit is \"1\", else 0.");
  // All bits share one metric name, told apart by the flag label, so the single header above
  // serves them.
  for (size_t i = 0; i < kStatusBitCount; ++i)
    AddSample(out, "ups_status_flag", port + ",flag=\"" + kStatusBits[i].flag + "\"",
              BitIsSet(reply, i) ? "1" : "0");
  return out;
}

}  // namespace lw
