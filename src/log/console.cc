#include "log/console.h"

#include "log/shown_bytes.h"

namespace lw {
namespace {

// Printable ASCII and the Russian letters: what the program's own messages
// are made of, shown as text in every codeset.
bool IsOwnCharacter(char16_t c) {
  return (c >= 0x20 && c < 0x7F) || c == 0x0401 || (c >= 0x0410 && c <= 0x044F) || c == 0x0451;
}

// A surrogate pair counts as one character.
size_t CharacterLength(const std::u16string& text, size_t at) {
  const bool pair = text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() &&
                    text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
  return pair ? 2 : 1;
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
    if (kind_ == OutputKind::kTerminal) utf8_ = env_.ConsoleIsUtf8();
  }
  return kind_;
}

std::u16string Console::Shown(const std::u16string& text) {
  return Kind() == OutputKind::kTerminal ? Inert(text) : text;
}

// Every character the terminal could act on as \xHH, per byte it stands
// for; the rest as it is. Only characters beyond the program's own are
// encoded to be looked at, so a plain line costs no conversion.
std::u16string Console::Inert(const std::u16string& text) {
  std::u16string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = CharacterLength(text, at);
    const std::u16string character = text.substr(at, length);
    at += length;
    // C0, DEL and C1 among them, whatever the codeset.
    if (length == 1 && IsByteShownAsHex(character[0])) {
      shown += HexEscape(static_cast<uint8_t>(character[0]));
    } else if (length == 1 && IsOwnCharacter(character[0])) {
      shown += character;
    } else {
      const std::string bytes = env_.EncodeConsole(character);
      if (CouldCommand(bytes)) {
        for (unsigned char byte : bytes) shown += HexEscape(byte);
      } else {
        shown += character;
      }
    }
  }
  return shown;
}

// In UTF-8, bytes 0x80-0x9F only continue a character; elsewhere a
// terminal may take each as a C1 control (9B is CSI, 9D OSC).
bool Console::CouldCommand(const std::string& bytes) const {
  for (unsigned char byte : bytes)
    if (byte < 0x20 || byte == 0x7F || (!utf8_ && byte >= 0x80 && byte <= 0x9F)) return true;
  return false;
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
