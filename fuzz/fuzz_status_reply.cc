// Whatever a device on the port answers to the status query: the bytes
// arrive on a fake line at once, and the query decides whether they are a
// status reply and spells them out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run_settings.h"
#include "log/console.h"
#include "log/log_writer.h"
#include "log/text_file.h"
#include "platform/fake_env.h"
#include "serial/fake_serial_port.h"
#include "ups/status_query.h"
#include "ups/ups_context.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_status_reply: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  lw::FakeEnv env;
  env.ansi_utf8 = true;  // so that every reply character survives the report file
  lw::FakeSerialPorts ports(env);
  lw::RunSettings settings;
  settings.info_file_name = u"ups.txt";
  lw::Console console(env);
  lw::LogWriter log(env, settings, console);
  lw::UpsContext context{env, ports, log, settings};
  context.BeeperOn = true;
  log.StatusReport = {u"earlier"};

  lw::FakeLine line;
  line.on_write = [&reply](lw::FakeLine& l, const std::string&, uint64_t now) {
    l.ReplyAt(now, reply);
  };
  lw::FakeSerialPort port(env, line);
  lw::PortSession session{u"COM1", port};

  const bool answered = lw::RequestUpsStatus(context, session);

  const bool layout = size >= lw::kStatusReplyLength && reply[0] == '(' && reply[6] == ' ' &&
                      reply[46] == '\r';
  Require(answered == layout, "answer does not follow the reply's layout");
  if (!answered) {
    Require(log.StatusReport.empty(), "a refused reply left a report");
    Require(!context.BeeperOn, "a refused reply left the beeper on");
    Require(!env.files.count(env.Path(u"ups.txt")), "a refused reply wrote a report file");
    return 0;
  }
  // A timestamp, the rule, the port, seven fields, the status byte and its
  // eight bits.
  Require(log.StatusReport.size() == 19, "the report does not have 19 lines");
  Require(context.BeeperOn == (reply[45] == '1'), "beeper state differs from its bit");
  const auto file = env.files.find(env.Path(u"ups.txt"));
  Require(file != env.files.end(), "no report file");
  Require(lw::DecodeText(env, file->second).lines == log.StatusReport,
          "the report file differs from the report");
  return 0;
}
