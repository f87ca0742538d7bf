// Serial ports on Windows: the comm API on a synchronous handle, and the
// registry's list of serial ports.
#include <windows.h>

#include <vector>

#include "platform/handle_win32.h"
#include "serial/serial_port.h"

namespace lw {
namespace {

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(ScopedHandle handle) : handle_(std::move(handle)) {}

  bool ReadLineSettings() override {
    dcb_ = DCB{};
    dcb_.DCBlength = sizeof dcb_;
    return GetCommState(handle_.get(), &dcb_) != 0;
  }

  bool WriteLineSettings(const LineSettings& line) override {
    // Only these four fields change; the rest stays as the driver had it.
    dcb_.BaudRate = line.baud;
    dcb_.ByteSize = line.data_bits;
    switch (line.parity) {
      case LineSettings::Parity::kNone: dcb_.Parity = NOPARITY; break;
      case LineSettings::Parity::kOdd: dcb_.Parity = ODDPARITY; break;
      case LineSettings::Parity::kEven: dcb_.Parity = EVENPARITY; break;
    }
    dcb_.StopBits = line.stop_bits == LineSettings::StopBits::kTwo ? TWOSTOPBITS : ONESTOPBIT;
    return SetCommState(handle_.get(), &dcb_) != 0;
  }

  bool SetQueueSizes(uint32_t input, uint32_t output) override {
    return SetupComm(handle_.get(), input, output) != 0;
  }

  bool ReadTimeouts() override {
    timeouts_ = COMMTIMEOUTS{};
    return GetCommTimeouts(handle_.get(), &timeouts_) != 0;
  }

  // A write cut short by its time-out fails (see Write); the system honours
  // the bound on this synchronous handle.
  bool WriteTimeouts(const PortTimeouts& timeouts) override {
    timeouts_.ReadIntervalTimeout = timeouts.read_interval;
    timeouts_.ReadTotalTimeoutMultiplier = timeouts.read_multiplier;
    timeouts_.ReadTotalTimeoutConstant = timeouts.read_constant;
    timeouts_.WriteTotalTimeoutMultiplier = 0;
    timeouts_.WriteTotalTimeoutConstant = timeouts.write_total;
    return SetCommTimeouts(handle_.get(), &timeouts_) != 0;
  }

  bool Purge() override {
    return PurgeComm(handle_.get(),
                     PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) != 0;
  }

  // A write that a write time-out cut short still "succeeds"; the UPS then
  // got part of a command, which is a failed write.
  bool Write(const std::string& bytes) override {
    DWORD written = 0;
    return WriteFile(handle_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) != 0 &&
           written == bytes.size();
  }

  bool Poll(PortStatus& status) override {
    DWORD errors = 0;
    COMSTAT comstat{};
    if (!ClearCommError(handle_.get(), &errors, &comstat)) return false;
    status.line_errors = errors;
    status.bytes_waiting = comstat.cbInQue;
    return true;
  }

  bool Read(size_t max_bytes, std::string& bytes) override {
    bytes.assign(max_bytes, '\0');
    DWORD got = 0;
    if (!ReadFile(handle_.get(), bytes.data(), static_cast<DWORD>(max_bytes), &got, nullptr)) {
      bytes.clear();
      return false;
    }
    bytes.resize(got);
    return true;
  }

 private:
  ScopedHandle handle_;
  DCB dcb_{};
  COMMTIMEOUTS timeouts_{};
};

// Reads one registry value's data as text: REG_SZ or REG_EXPAND_SZ up to
// its first NUL (not expanded). Empty when the value is missing or empty.
ListedPort ReadPortValue(HKEY key, const std::wstring& value_name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return {ListedPort::Kind::kText, u""};
  std::vector<BYTE> data(size + sizeof(wchar_t), 0);
  const LONG read = RegQueryValueExW(key, value_name.c_str(), nullptr, &type, data.data(), &size);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    SetLastError(read != ERROR_SUCCESS ? static_cast<DWORD>(read) : ERROR_INVALID_DATA);
    return {ListedPort::Kind::kNotText, u""};
  }
  return {ListedPort::Kind::kText, reinterpret_cast<const char16_t*>(data.data())};
}

class Win32SerialPorts final : public SerialPorts {
 public:
  std::unique_ptr<SerialPort> Open(const std::u16string& device_name) override {
    ScopedHandle handle(CreateFileW(W(device_name), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return nullptr;
    return std::make_unique<Win32SerialPort>(std::move(handle));
  }

  bool ListPorts(std::vector<ListedPort>& ports) override {
    // Read access is all a listing needs, and all a user without
    // administrator rights gets.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    DWORD count = 0, longest = 0;
    std::vector<std::wstring> names;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longest, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
      for (DWORD i = 0; i < count; ++i) {
        std::wstring name(longest + 1, L'\0');
        DWORD length = longest + 1;
        if (RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
          names.push_back(name.substr(0, length));
      }
    }
    for (const std::wstring& name : names) {
      ports.push_back(ReadPortValue(key, name));
      if (ports.back().kind == ListedPort::Kind::kNotText) break;
    }
    const DWORD error = GetLastError();
    RegCloseKey(key);
    SetLastError(error);
    return true;
  }
};

}  // namespace

SerialPorts& SystemSerialPorts() {
  static Win32SerialPorts ports;
  return ports;
}

}  // namespace lw
