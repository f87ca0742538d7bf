#include "app/options.h"

#include "outputs/power_off_decision.h"
#include "platform/env.h"
#include "platform/sid_text.h"
#include "platform/text.h"

namespace lw {

bool BeeperOffRequested(const RunSettings& settings) {
  return AsciiLower(settings.beeper_off) == u"true";
}

bool EventLogRequested(const RunSettings& settings) {
  return AsciiLower(settings.event_log) == u"true";
}

std::optional<int> PowerOffMinutes(const RunSettings& settings) {
  if (!settings.power_off) return std::nullopt;
  const std::u16string& text = *settings.power_off;
  if (text.empty() || text.size() > 4) return std::nullopt;
  int minutes = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    minutes = minutes * 10 + (c - u'0');
  }
  if (minutes > kMaxPowerOffMinutes) return std::nullopt;
  return minutes;
}

std::u16string ReplaceAll(std::u16string_view source, std::u16string_view pattern,
                          std::u16string_view replacement) {
  if (pattern.empty()) return std::u16string(source);
  std::u16string result;
  size_t from = 0;
  for (size_t at = source.find(pattern); at != std::u16string_view::npos;
       at = source.find(pattern, from)) {
    result.append(source.substr(from, at - from));
    result.append(replacement);
    from = at + pattern.size();
  }
  result.append(source.substr(from));
  return result;
}

void ReadOption(std::u16string& argument, std::u16string_view name, std::u16string& target) {
  if (argument.size() < 2) return;
  const size_t equals = argument.find(u'=');
  const std::u16string_view whole(argument);
  const std::u16string_view name_part =
      equals == std::u16string::npos ? std::u16string_view() : whole.substr(0, equals);
  const std::u16string_view value =
      equals == std::u16string::npos ? whole : whole.substr(equals + 1);
  if (AsciiUpper(name_part) != AsciiUpper(name)) return;
  target = ReplaceAll(ReplaceAll(value, u"'", u","), u"\"", u",,");
  argument.clear();
}

void ReadArguments(const std::vector<std::u16string>& arguments, RunSettings& settings) {
  for (const std::u16string& raw : arguments) {
    std::u16string argument = Trim(raw);
    if (argument == u"help") settings.help = true;
    ReadOption(argument, u"use_port", settings.use_port);
    ReadOption(argument, u"ups_command", settings.ups_command);
    ReadOption(argument, u"beeper_off", settings.beeper_off);
    ReadOption(argument, u"temp_dir", settings.files.temp_dir);
    ReadOption(argument, u"log_file_name", settings.files.log_file_name);
    ReadOption(argument, u"info_file_name", settings.files.info_file_name);
    ReadOption(argument, u"metrics_file_name", settings.outputs.metrics_file_name);
    ReadOption(argument, u"html_file_name", settings.outputs.html_file_name);
    ReadOption(argument, u"html_readers", settings.outputs.html_readers);
    ReadOption(argument, u"event_log", settings.event_log);
    if (!argument.empty()) {
      std::u16string minutes;
      ReadOption(argument, u"power_off", minutes);
      if (argument.empty()) settings.power_off = minutes;
    }
  }
  if (!settings.files.temp_dir.empty() && settings.files.temp_dir.back() != kPathSeparator)
    settings.files.temp_dir.push_back(kPathSeparator);
  settings.outputs.report_events = EventLogRequested(settings);
  settings.outputs.power_off_minutes = PowerOffMinutes(settings);
}

std::u16string TakeMalformedReaders(OutputSettings& outputs) {
  std::u16string malformed;
  if (!outputs.html_readers.empty() && !IsSidText(outputs.html_readers))
    malformed.swap(outputs.html_readers);
  return malformed;
}

std::u16string ApplyEscapes(std::u16string_view command) {
  std::u16string result(command);
  result = ReplaceAll(result, u"#10", u"\n");
  result = ReplaceAll(result, u"#13", u"\r");
  result = ReplaceAll(result, u"$0a", u"\n");
  result = ReplaceAll(result, u"$0d", u"\r");
  result = ReplaceAll(result, u"$0A", u"\n");
  result = ReplaceAll(result, u"$0D", u"\r");
  return result;
}

}  // namespace lw
