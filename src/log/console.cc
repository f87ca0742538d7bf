#include "log/console.h"

namespace lw {

bool Console::WriteLine(const std::u16string& text) { return Put(text + u"\r\n", true); }

bool Console::Write(const std::u16string& text) { return Put(text, false); }

bool Console::Flush() { return Put(u"", true); }

bool Console::FlushAtExit() {
  if (!opened_ || kind_ == OutputKind::kNotOpen) return false;
  return HandOver(buffer_.size());
}

bool Console::Put(const std::u16string& text, bool hand_over) {
  if (!opened_) {
    kind_ = env_.StandardOutputKind();
    opened_ = true;
  }
  if (kind_ == OutputKind::kNotOpen) return false;
  buffer_ += kind_ == OutputKind::kCharacterDevice ? env_.EncodeConsole(text)
                                                   : env_.EncodeAnsi(text);
  while (buffer_.size() >= kBufferSize)
    if (!HandOver(kBufferSize)) return false;
  if (hand_over && kind_ == OutputKind::kCharacterDevice) return HandOver(buffer_.size());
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
