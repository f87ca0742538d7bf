/*
 * Plays a scripted serial line to the code under test and records what that code does. The script,
 * the record and the read position sit in FakeSerialLine, which outlives the port, so a test can
 * inspect them later and a reopened device goes on where it stopped. Arrivals are compared with
 * the FakeEnv clock, so bytes appear only as that clock moves.
 */
#include "serial/fake_serial_port.h"

namespace lw {

std::string FakeSerialLine::Arrived(uint64_t now) const {
  std::string bytes;
  // Bytes are joined in the order they were scheduled, not sorted by time.
  for (const auto& [time, data] : arrivals)
    if (time <= now) bytes += data;
  return bytes.substr(std::min(consumed, bytes.size()));
}

FakeSerialPort::FakeSerialPort(FakeEnv& env, FakeSerialLine& line) : env_(env), line_(line) {
  line_.open = true;
}

FakeSerialPort::~FakeSerialPort() { line_.open = false; }

bool FakeSerialPort::Fail() {
  // Leaves the code for the caller to find in env, as a failed system call would.
  env_.last_error = line_.error_code;
  return false;
}

bool FakeSerialPort::Step(const std::string& name) {
  line_.steps.push_back(name);
  return line_.failing_step == name ? Fail() : true;
}

bool FakeSerialPort::WriteLineSettings(const LineSettings& line) {
  // Stored before the step can fail, so the record shows what was asked for even then.
  line_.line_settings = line;
  return Step("WriteLineSettings");
}

bool FakeSerialPort::WriteTimeouts(const PortTimeouts& timeouts) {
  line_.timeouts = timeouts;
  return Step("WriteTimeouts");
}

bool FakeSerialPort::Purge() {
  if (!Step("Purge")) return false;
  // Drops only what has arrived by now; bytes scheduled for later still come.
  line_.consumed += line_.Arrived(env_.clock_ms).size();
  return true;
}

bool FakeSerialPort::Write(const std::string& bytes) {
  line_.writes.push_back(bytes);
  if (line_.fail_write) return Fail();
  if (line_.on_write) line_.on_write(line_, bytes, env_.clock_ms);
  return true;
}

bool FakeSerialPort::Poll(PortStatus& status) {
  // Counted before the failure test, so the first poll is number 1 and failed polls count too.
  ++line_.polls;
  line_.poll_times.push_back(env_.clock_ms);
  if (line_.failing_polls.count(line_.polls)) return Fail();
  status.bytes_waiting = static_cast<uint32_t>(line_.Arrived(env_.clock_ms).size());
  auto errors = line_.poll_errors.find(line_.polls);
  status.line_errors = errors == line_.poll_errors.end() ? 0 : errors->second;
  return true;
}

bool FakeSerialPort::Read(size_t max_bytes, std::string& bytes) {
  ++line_.reads;
  line_.read_times.push_back(env_.clock_ms);
  if (line_.failing_reads.count(line_.reads)) return Fail();
  bytes = line_.Arrived(env_.clock_ms).substr(0, max_bytes);
  // Only a successful read moves the position; after a failed one the same bytes are still
  // waiting.
  line_.consumed += bytes.size();
  return true;
}

std::unique_ptr<SerialPort> FakeSerialPorts::Open(const std::u16string& device_name) {
  open_attempts.push_back(device_name);
  // An unexpected open is only noted; it still succeeds or fails by the rules below.
  if (expected && !expected->devices.count(device_name))
    unexpected.push_back(u"Open " + device_name);
  auto it = serial_lines_.find(device_name);
  // A device whose port still exists is refused; destroying that port frees it.
  if (it == serial_lines_.end() || held.count(device_name) || it->second.open) {
    env_.last_error = 2;
    return nullptr;
  }
  return std::make_unique<FakeSerialPort>(env_, it->second);
}

bool FakeSerialPorts::ListPorts(std::vector<ListedPort>& ports) {
  if (expected && !expected->listing) unexpected.push_back(u"ListPorts");
  if (list_fails) return false;
  // Appends, leaving entries already in ports alone.
  ports.insert(ports.end(), listed.begin(), listed.end());
  return true;
}

}  // namespace lw
