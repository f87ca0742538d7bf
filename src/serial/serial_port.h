// The thin layer over the system's serial ports: one open port, and the
// system's ports as a whole (open one, list them). A Win32 and a POSIX
// implementation; fakes for tests.
#ifndef LINEWATCHER_SERIAL_SERIAL_PORT_H_
#define LINEWATCHER_SERIAL_SERIAL_PORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lw {

// What one poll of a port tells.
struct PortStatus {
  uint32_t line_errors = 0;    // CE_* bits, cleared by the poll
  uint32_t bytes_waiting = 0;  // bytes in the input queue
};

// The line's speed and frame that a port's set-up gives it (SetCommState).
struct LineSettings {
  enum class Parity { kNone, kOdd, kEven };
  enum class StopBits { kOne, kTwo };
  uint32_t baud = 0;
  uint8_t data_bits = 8;  // 5..8
  Parity parity = Parity::kNone;
  StopBits stop_bits = StopBits::kOne;

  bool operator==(const LineSettings&) const = default;
};

// The time-outs a port's set-up gives it, in ms (SetCommTimeouts).
struct PortTimeouts {
  // A read ends when no further byte has come for `read_interval`, when all
  // the bytes asked for are in, or after `read_constant` + `read_multiplier`
  // per byte asked for.
  uint32_t read_interval = 0;
  uint32_t read_multiplier = 0;
  uint32_t read_constant = 0;
  // A write that has not gone out by then fails, whatever its length.
  uint32_t write_total = 0;

  bool operator==(const PortTimeouts&) const = default;
};

// An open serial port, held exclusively; closed when destroyed. Every call
// blocks; each answers false on failure, with the reason in the thread's
// last error.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // The line set-up, step by step as the dialogue needs it.
  virtual bool ReadLineSettings() = 0;  // GetCommState
  // Speed and frame as given; the rest raw: no echo, no translation, no
  // flow control. SetCommState.
  virtual bool WriteLineSettings(const LineSettings& line) = 0;
  virtual bool SetQueueSizes(uint32_t input, uint32_t output) = 0;  // SetupComm
  virtual bool ReadTimeouts() = 0;                                  // GetCommTimeouts
  virtual bool WriteTimeouts(const PortTimeouts& timeouts) = 0;     // SetCommTimeouts
  virtual bool Purge() = 0;  // both queues emptied, pending transfers ended

  // The exchange.
  virtual bool Write(const std::string& bytes) = 0;
  virtual bool Poll(PortStatus& status) = 0;  // ClearCommError
  virtual bool Read(size_t max_bytes, std::string& bytes) = 0;
};

// One port the system lists, as the listing read it.
struct ListedPort {
  enum class Kind {
    kText,     // `name` holds the port name
    kNotText,  // the entry's data is of a type that is no text
  };
  Kind kind = Kind::kText;
  std::u16string name;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // The device name a port name is opened by: GetPortFileName here; POSIX
  // takes ComName, and a path that begins with "/" as it stands. Probing
  // and the dialogue both open by it.
  virtual std::u16string DeviceNameFor(const std::u16string& port_name);
  // Opens a device by its device name for exclusive use; null when it
  // cannot be opened (missing, held by another program, no access).
  virtual std::unique_ptr<SerialPort> Open(const std::u16string& device_name) = 0;
  // The serial ports the system lists, in its own order; false when the
  // list cannot be opened at all.
  virtual bool ListPorts(std::vector<ListedPort>& ports) = 0;
  // Lines for the activity log about what the opens so far met that a
  // user should know (a lock file that keeps a port, a check cut short),
  // each told once in a run; taken by the caller that logs them.
  virtual std::vector<std::u16string> TakeNotices() { return {}; }
};

SerialPorts& SystemSerialPorts();

}  // namespace lw

#endif  // LINEWATCHER_SERIAL_SERIAL_PORT_H_
