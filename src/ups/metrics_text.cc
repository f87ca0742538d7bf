#include "ups/metrics_text.h"

#include "platform/text.h"
#include "ups/status_bits.h"
#include "ups/status_reply.h"

namespace lw {
namespace {

struct FieldMetric {
  const char* name;
  const char* help;
  ReplyField field;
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
  out += name;
  if (!labels.empty()) out += "{" + labels + "}";
  out += " " + value + "\n";
}

std::string TrimZeros(std::string whole, std::string fraction, bool negative) {
  whole.erase(0, whole.find_first_not_of('0'));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (whole.empty()) whole.push_back('0');
  std::string text = fraction.empty() ? whole : whole + "." + fraction;
  return negative && text != "0" ? "-" + text : text;
}

}  // namespace

std::optional<std::string> SampleValue(std::u16string_view field, int shift) {
  const bool negative = !field.empty() && field.front() == u'-';
  if (negative) field.remove_prefix(1);
  std::string whole;
  std::string fraction;
  bool point = false;
  for (char16_t c : field) {
    if (c == u'.' && !point) {
      point = true;
    } else if (c >= u'0' && c <= u'9') {
      (point ? fraction : whole).push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  // Dividing by 10^shift moves the last `shift` digits of the whole part
  // behind the point; exact, where a double would round.
  const size_t moved = static_cast<size_t>(shift);
  if (whole.size() < moved) whole.insert(0, moved - whole.size(), '0');
  fraction.insert(0, whole, whole.size() - moved, moved);
  whole.resize(whole.size() - moved);
  return TrimZeros(whole, fraction, negative);
}

std::string LabelValue(std::u16string_view value) {
  std::string out;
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
  if (name.rfind(u"\\\\.\\", 0) == 0) name.remove_prefix(4);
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
        SampleValue(FieldText(reply, metric.field), metric.shift);
    if (!value) continue;
    AddHeader(out, metric.name, metric.help);
    AddSample(out, metric.name, port, *value);
  }
  AddHeader(out, "ups_status_flag", "Status bits of the UPS: 1 when the bit is \"1\", else 0.");
  const std::u16string_view bits = FieldText(reply, kStatusBitsField);
  for (size_t i = 0; i < kStatusBitCount; ++i) {
    const bool set = bits[i] == u'1';
    AddSample(out, "ups_status_flag", port + ",flag=\"" + kStatusBits[i].flag + "\"",
              set ? "1" : "0");
  }
  return out;
}

}  // namespace lw
