// Whatever a device on the port answers to the status query: the bytes
// arrive on a fake line at once, and the query decides whether they are a
// status reply and spells them out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/text_file.h"
#include "outputs/fake_outputs_run.h"
#include "ups/status_query.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_status_reply: %s\n", what);
  std::abort();
}

// A sample value as the metrics file writes it: "0", or digits without
// leading zeros, a fraction without trailing zeros, a "-" only before a
// value that is not 0.
bool IsShortestNumber(const std::string& v) {
  const size_t start = !v.empty() && v[0] == '-' ? 1 : 0;
  const size_t point = v.find('.');
  const size_t whole_end = point == std::string::npos ? v.size() : point;
  if (whole_end == start) return false;
  for (size_t i = start; i < v.size(); ++i)
    if (i != point && (v[i] < '0' || v[i] > '9')) return false;
  if (v[start] == '0' && whole_end - start > 1) return false;
  if (point != std::string::npos && (point + 1 == v.size() || v.back() == '0')) return false;
  return start == 0 || v != "-0";
}

// Every line of the metrics file is a comment or a sample whose value is
// a number in its shortest form.
bool SamplesAreNumbers(const std::string& text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t end = text.find('\n', begin);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    if (line.rfind("# ", 0) == 0) continue;
    if (!IsShortestNumber(line.substr(line.rfind(' ') + 1))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  lw::FakeOutputsRun<> run;
  run.env.ansi_utf8 = true;            // so that every reply character survives the report file
  run.log.WriteLog(u"earlier", true);  // a report before this query, in no file
  run.files.info_file_name = u"ups.txt";
  run.settings.metrics_file_name = u"ups.prom";
  lw::FakeEnv& env = run.env;
  const lw::LogWriter& log = run.log;
  lw::UpsContext& context = run.context;

  lw::FakeSerialLine line;
  line.on_write = [&reply](lw::FakeSerialLine& l, const std::string&, uint64_t now) {
    l.ReplyAt(now, reply);
  };
  lw::FakeSerialPort port(env, line);
  lw::PortSession session{u"COM1", port};

  const bool answered = lw::RequestUpsStatus(context, session).has_value();

  // The layout told again on purpose, from the reply's description rather
  // than the program's constants: a judge of its own.
  const bool layout = size >= 47 && reply[0] == '(' && reply[6] == ' ' && reply[46] == '\r';
  Require(answered == layout, "answer does not follow the reply's layout");
  if (!answered) {
    Require(log.StatusReport().empty(), "a refused reply left a report");
    Require(!run.status.last(), "a refused reply was accepted");
    Require(!env.files.count(env.Path(u"ups.txt")), "a refused reply wrote a report file");
    Require(!env.files.count(env.Path(u"ups.prom")), "a refused reply wrote a metrics file");
    return 0;
  }
  // A timestamp, the rule, the port, seven fields, the status byte and its
  // eight bits.
  Require(log.StatusReport().size() == 19, "the report does not have 19 lines");
  Require((log.StatusReport().back() == u"UPS Status.Beeper   : 1=On") == (reply[45] == '1'),
          "beeper state differs from its bit");
  const auto file = env.files.find(env.Path(u"ups.txt"));
  Require(file != env.files.end(), "no report file");
  Require(lw::DecodeText(env, file->second).lines == log.StatusReport(),
          "the report file differs from the report");
  const auto metrics_file = env.files.find(env.Path(u"ups.prom"));
  Require(metrics_file != env.files.end(), "no metrics file");
  Require(SamplesAreNumbers(metrics_file->second), "a metrics sample is not a number");
  return 0;
}
