// Everything a test of the UPS work needs, on fakes: the log's fixture,
// the serial ports, the run's status, outputs that count what they hear and
// the context, and a line that answers like a UPS.
#ifndef LINEWATCHER_UPS_FAKE_UPS_RUN_H_
#define LINEWATCHER_UPS_FAKE_UPS_RUN_H_

#include <string>

#include "log/fake_log_run.h"
#include "serial/fake_serial_port.h"
#include "ups/run_listener.h"
#include "ups/ups_context.h"

namespace lw {

// Makes the line answer like a UPS: Q1 gets the status with `bits`, Q
// toggles the beeper bit, anything else is echoed.
inline void AnswerLikeAUps(FakeSerialLine& line, std::string bits = "00001001") {
  line.on_write = [bits](FakeSerialLine& l, const std::string& command, uint64_t now) mutable {
    if (command == "Q1\r") {
      l.ReplyAt(now, "(220.5 000.0 220.5 012 50.0 13.6 30.0 " + bits + "\r");
    } else if (command == "Q\r") {
      bits.back() = bits.back() == '1' ? '0' : '1';
    } else {
      l.ReplyAt(now, command);
    }
  };
}

// Outputs that only count the accepted statuses they were told of.
struct CountingListener : RunListener {
  int accepted = 0;
  void StatusAccepted(const AcceptedStatus&) override { ++accepted; }
  void RunEnded(const RunFindings&) override {}
};

struct FakeUpsRun : FakeLogRun<> {
  FakeSerialPorts ports{env};
  CountingListener outputs;
  RunStatus status{env, outputs};
  UpsContext context{env, ports, log, status, {}};
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_FAKE_UPS_RUN_H_
