#include "app/options.h"

#include "platform/env.h"
#include "platform/text.h"

namespace lw {

bool BeeperOffRequested(const RunSettings& settings) {
  return AsciiLower(settings.beeper_off) == u"true";
}

bool EventLogRequested(const RunSettings& settings) {
  return AsciiLower(settings.event_log) == u"true";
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
    ReadOption(argument, u"event_log", settings.event_log);
  }
  if (!settings.files.temp_dir.empty() && settings.files.temp_dir.back() != kPathSeparator)
    settings.files.temp_dir.push_back(kPathSeparator);
  settings.outputs.report_events = EventLogRequested(settings);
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
