#include "log/console.h"

namespace lw {
namespace {

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// C0, DEL and C1 characters as \xHH, so that a terminal shows them
// instead of acting on them (a retitle, a clear, a cursor move).
std::u16string Inert(const std::u16string& text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string shown;
  shown.reserve(text.size());
  for (char16_t c : text) {
    if (!IsControl(c)) {
      shown.push_back(c);
      continue;
    }
    shown += u"\\x";
    shown.push_back(kHex[c >> 4]);
    shown.push_back(kHex[c & 0xF]);
  }
  return shown;
}

}  // namespace

bool Console::WriteLine(const std::u16string& text) { return Put(Shown(text) + u"\r\n", true); }

bool Console::Write(const std::u16string& text) { return Put(Shown(text), false); }

bool Console::Flush() { return Put(u"", true); }

bool Console::FlushAtExit() {
  if (!opened_ || kind_ == OutputKind::kNotOpen) return false;
  return HandOver(buffer_.size());
}

OutputKind Console::Kind() {
  if (!opened_) {
    kind_ = env_.StandardOutputKind();
    opened_ = true;
  }
  return kind_;
}

std::u16string Console::Shown(const std::u16string& text) {
  return Kind() == OutputKind::kTerminal ? Inert(text) : text;
}

bool Console::Put(const std::u16string& text, bool hand_over) {
  const OutputKind kind = Kind();
  if (kind == OutputKind::kNotOpen) return false;
  const bool console = kind != OutputKind::kOther;
  buffer_ += console ? env_.EncodeConsole(text) : env_.EncodeAnsi(text);
  while (buffer_.size() >= kBufferSize)
    if (!HandOver(kBufferSize)) return false;
  if (hand_over && console) return HandOver(buffer_.size());
  return true;
}

// Passes the first `count` buffered bytes to the system. Refused bytes are
// dropped, so one failure is reported once.
bool Console::HandOver(size_t count) {
  if (count == 0) return true;
  const std::string chunk = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return env_.WriteStandardOutput(chunk);
}

}  // namespace lw
