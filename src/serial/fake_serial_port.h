// Serial ports for tests. FakeSerialPort delivers bytes at given times of a
// FakeEnv's clock and fails the calls a test picks; FakeSerialPorts hands
// out such ports by device name and lists what a test says the system
// lists. Both record what happened.
#ifndef LINEWATCHER_SERIAL_FAKE_SERIAL_PORT_H_
#define LINEWATCHER_SERIAL_FAKE_SERIAL_PORT_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fake_env.h"
#include "serial/serial_port.h"

namespace lw {

// What a fake port does; shared by the port and the test that made it.
struct FakeSerialLine {
  // Bytes the UPS sends, each arriving at a time of the fake clock (ms).
  std::vector<std::pair<uint64_t, std::string>> arrivals;
  // Called with each write and the clock, to schedule a reply.
  std::function<void(FakeSerialLine&, const std::string&, uint64_t)> on_write;

  std::set<int> failing_polls;  // by count from 1
  std::set<int> failing_reads;
  std::map<int, uint32_t> poll_errors;  // line-error flags of a poll
  bool fail_write = false;
  std::string failing_step;  // a set-up step that fails, e.g. "WriteLineSettings"
  uint32_t error_code = 31;  // the last error a failed call leaves

  // Record.
  std::vector<std::string> writes;
  std::vector<uint64_t> poll_times;
  std::vector<uint64_t> read_times;
  std::vector<std::string> steps;             // set-up calls in order
  std::optional<LineSettings> line_settings;  // as the set-up gave them
  std::optional<PortTimeouts> timeouts;
  int polls = 0, reads = 0;
  size_t consumed = 0;  // bytes read so far
  bool open = false;

  void ReplyAt(uint64_t time, std::string bytes) { arrivals.emplace_back(time, std::move(bytes)); }
  std::string Arrived(uint64_t now) const;
};

class FakeSerialPort : public SerialPort {
 public:
  FakeSerialPort(FakeEnv& env, FakeSerialLine& line);
  ~FakeSerialPort() override;

  bool ReadLineSettings() override { return Step("ReadLineSettings"); }
  bool WriteLineSettings(const LineSettings& line) override;
  bool SetQueueSizes(uint32_t, uint32_t) override { return Step("SetQueueSizes"); }
  bool ReadTimeouts() override { return Step("ReadTimeouts"); }
  bool WriteTimeouts(const PortTimeouts& timeouts) override;
  bool Purge() override;
  bool Write(const std::string& bytes) override;
  bool Poll(PortStatus& status) override;
  bool Read(size_t max_bytes, std::string& bytes) override;

 private:
  bool Step(const std::string& name);
  bool Fail();
  FakeEnv& env_;
  FakeSerialLine& line_;
};

class FakeSerialPorts : public SerialPorts {
 public:
  explicit FakeSerialPorts(FakeEnv& env) : env_(env) {}

  // A device that opens; absent ones do not.
  FakeSerialLine& AddDevice(const std::u16string& device_name) {
    return serial_lines_[device_name];
  }
  std::set<std::u16string> held;  // devices another program holds open
  std::vector<ListedPort> listed;
  bool list_fails = false;

  // Strict when a test sets this: the only devices its code may open, and
  // whether it may list the system's ports. Any other open, or a listing
  // not expected, is recorded in `unexpected` ("Open COM4", "ListPorts"),
  // which such a test expects to stay empty.
  struct Expected {
    std::set<std::u16string> devices;
    bool listing = false;
  };
  std::optional<Expected> expected;
  std::vector<std::u16string> unexpected;

  std::vector<std::u16string> open_attempts;  // device names, in order
  std::vector<std::u16string> notices;        // until taken

  std::unique_ptr<SerialPort> Open(const std::u16string& device_name) override;
  bool ListPorts(std::vector<ListedPort>& ports) override;
  std::vector<std::u16string> TakeNotices() override { return std::move(notices); }

 private:
  FakeEnv& env_;
  std::map<std::u16string, FakeSerialLine> serial_lines_;
};

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_FAKE_SERIAL_PORT_H_
