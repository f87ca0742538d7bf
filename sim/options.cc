#include "options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace upssim {
namespace {

// Returns an error message, or an empty string when the value was taken.
using Setter = std::function<std::string(Options&, std::string_view)>;

struct OptionDef {
  std::string_view name;
  std::string_view value;  // how the help names the value; empty for a flag
  std::string_view help;
  Setter set;
};

bool Printable(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::optional<unsigned long long> ParseCount(std::string_view text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A measured value: printable and exactly `width` characters.
Setter Field(std::string Readings::*member, std::size_t width) {
  return [member, width](Options& o, std::string_view v) -> std::string {
    if (v.size() != width || !Printable(v)) {
      return "needs exactly " + std::to_string(width) + " printable characters";
    }
    o.readings.*member = std::string(v);
    return {};
  };
}

Setter Plate(std::string Nameplate::*member) {
  return [member](Options& o, std::string_view v) -> std::string {
    if (!Printable(v)) return "needs printable characters";
    o.nameplate.*member = std::string(v);
    return {};
  };
}

// An unsigned number no smaller than `min`, handed to `apply`.
Setter Count(std::function<void(Options&, unsigned long long)> apply, unsigned long long min = 0,
             unsigned long long max = std::numeric_limits<unsigned int>::max()) {
  return [apply, min, max](Options& o, std::string_view v) -> std::string {
    const auto n = ParseCount(v);
    if (!n || *n < min || *n > max) {
      return "needs a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    }
    apply(o, *n);
    return {};
  };
}

Setter Flag(bool Faults::*member) {
  return [member](Options& o, std::string_view) -> std::string {
    o.faults.*member = true;
    return {};
  };
}

std::chrono::milliseconds Ms(unsigned long long n) {
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(n));
}

// Turns \r, \n, \t, \\ and \xNN into the bytes they stand for.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        const char* first = text.data() + i + 1;
        const auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
        if (ec != std::errc() || ptr != first + 2) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

const std::vector<OptionDef>& Definitions() {
  using R = Readings;
  using N = Nameplate;
  static const std::vector<OptionDef> defs = {
      {"--ip", "V", "input voltage, 5 characters (220.5)", Field(&R::input_voltage, 5)},
      {"--ip-fault", "V", "input fault voltage, 5 characters (000.0)",
       Field(&R::input_fault_voltage, 5)},
      {"--op", "V", "output voltage, 5 characters (220.5)", Field(&R::output_voltage, 5)},
      {"--load", "PCT", "load, 3 characters (012)", Field(&R::load, 3)},
      {"--freq", "HZ", "frequency, 4 characters (50.0)", Field(&R::frequency, 4)},
      {"--batt", "V", "battery voltage, 4 characters (13.6)", Field(&R::battery_voltage, 4)},
      {"--temp", "C", "temperature, 4 characters (30.0)", Field(&R::temperature, 4)},
      {"--bits", "BITS",
       "status bits b7..b0, 8 characters (00001001);\n"
       "b0 beeper, b1 shutdown, b2 test",
       Field(&R::bits, 8)},
      {"--maker", "TEXT", "maker for \"I\", cut or padded to 15 (SIMULATED UPS)", Plate(&N::maker)},
      {"--model", "TEXT", "model for \"I\", cut or padded to 10 (LW-1000)", Plate(&N::model)},
      {"--version", "TEXT", "version for \"I\", cut or padded to 10 (1.0)", Plate(&N::version)},
      {"--rated-voltage", "V", "rated voltage for \"F\" (220.0)", Plate(&N::rated_voltage)},
      {"--rated-current", "A", "rated current for \"F\" (004)", Plate(&N::rated_current)},
      {"--rated-battery", "V", "battery voltage for \"F\" (12.00)", Plate(&N::rated_battery)},
      {"--rated-freq", "HZ", "frequency for \"F\" (50.0)", Plate(&N::rated_frequency)},
      {"--byte-us", "N",
       "microseconds between reply bytes (4167, 2400 baud);\n"
       "0 writes each reply at once",
       Count([](Options& o, auto n) { o.pacing.byte_interval = std::chrono::microseconds(n); })},
      {"--turnaround-ms", "N", "delay from a command's CR to its reply (5)",
       Count([](Options& o, auto n) { o.pacing.turnaround = Ms(n); })},
      {"--silent", "", "never answer (commands still take effect)", Flag(&Faults::silent)},
      {"--late", "MS", "start replies MS after the command instead",
       Count([](Options& o, auto n) { o.faults.late = Ms(n); })},
      {"--stray", "TEXT",
       "send TEXT before every Q1 reply;\n"
       "\\r \\n \\t \\\\ and \\xNN stand for those bytes",
       [](Options& o, std::string_view v) -> std::string {
         auto bytes = Unescape(v);
         if (!bytes) return "has a bad escape";
         o.faults.stray = *bytes;
         return {};
       }},
      {"--cut", "N", "send only the first N bytes of each Q1 reply",
       Count([](Options& o, auto n) { o.faults.cut = n; })},
      {"--no-cr", "", "Q1 replies lack their final CR", Flag(&Faults::no_cr)},
      {"--gap", "MS", "pause MS inside each Q1 reply",
       Count([](Options& o, auto n) { o.faults.gap = Ms(n); })},
      {"--gap-at", "K", "... after its K-th byte (20)",
       Count([](Options& o, auto n) { o.faults.gap_at = n; }, 1)},
      {"--endless", "", "after a Q1, send its reply over and over", Flag(&Faults::endless)},
      {"--hangup-after", "N", "on the N-th command, hang up and exit",
       Count([](Options& o, auto n) { o.faults.hangup_after = n; }, 1)},
      {"--hangup-bytes", "K", "... after sending K bytes of its reply (0)",
       Count([](Options& o, auto n) { o.faults.hangup_bytes = n; })},
      {"--wrong-layout", "", "Q1 replies have ',' in place of their first blank",
       Flag(&Faults::wrong_layout)},
      {"--xoff-after", "N",
       "on the N-th command, turn on the line's output flow\n"
       "control and send XOFF after the reply: the other\n"
       "side's writes never go out again",
       Count([](Options& o, auto n) { o.faults.xoff_after = n; }, 1)},
      {"--transcript", "FILE",
       "append a line per command received to FILE,\n"
       "with the line settings it came with",
       [](Options& o, std::string_view v) -> std::string {
         if (v.empty()) return "needs a file name";
         o.transcript_path = std::string(v);
         return {};
       }},
      {"--link", "PATH", "make PATH a symlink to the pty while running",
       [](Options& o, std::string_view v) -> std::string {
         if (v.empty()) return "needs a path";
         o.link_path = std::string(v);
         return {};
       }},
  };
  return defs;
}

}  // namespace

std::variant<Options, HelpRequested, UsageError> ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return HelpRequested{};

    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionDef* def = nullptr;
    for (const OptionDef& d : Definitions()) {
      if (d.name == name) def = &d;
    }
    if (def == nullptr) return UsageError{"unknown option '" + std::string(arg) + "'"};

    if (def->value.empty()) {
      if (value) return UsageError{std::string(name) + " takes no value"};
    } else if (!value) {
      if (i + 1 == argc) return UsageError{std::string(name) + " needs a value"};
      value = argv[++i];
    }
    if (std::string error = def->set(options, value.value_or("")); !error.empty()) {
      return UsageError{std::string(name) + " " + error};
    }
  }
  return options;
}

std::string UsageText(std::string_view program) {
  std::string text = "usage: " + std::string(program) +
                     " [OPTION]...\n"
                     "Simulates a UPS on a pseudo-terminal. Prints the pty's path, then\n"
                     "'ready'; runs until SIGTERM or SIGINT.\n\n";
  for (const OptionDef& d : Definitions()) {
    std::string head = "  " + std::string(d.name);
    if (!d.value.empty()) head += " " + std::string(d.value);
    head.resize(std::max<std::size_t>(head.size() + 1, 24), ' ');
    std::string_view help = d.help;
    for (bool first = true; !help.empty(); first = false) {
      const auto nl = help.find('\n');
      text += (first ? head : std::string(24, ' ')) + std::string(help.substr(0, nl)) + '\n';
      help = nl == help.npos ? std::string_view() : help.substr(nl + 1);
    }
  }
  text += "  --help                show this text\n";
  return text;
}

}  // namespace upssim
