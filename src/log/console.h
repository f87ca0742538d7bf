// Standard output under the program's console rules: text in the console
// code page on a console (the Ansi code page when redirected), CR LF line
// ends, and a 128-byte buffer that a console gets at every line end and a
// file or pipe only when full and at exit.
//
// A terminal acts on bytes, so on one (OutputKind::kTerminal) no character
// may put a byte there that it could act on: a C0 or DEL byte, or, in a
// codeset other than UTF-8, a byte 0x80-0x9F. Such a character shows as
// \xHH instead, one escape per byte it stands for. Characters U+0000-U+001F
// and U+007F-U+00FF always do: a UPS reply becomes text one character per
// byte, and its bytes outside printable ASCII are noise best seen in hex.
// Russian letters, the alphabet of the program's own messages, show as
// text wherever they come from, even where the codeset writes them as bytes
// 0x80-0x9F (866): the messages themselves put those bytes there.
#ifndef LINEWATCHER_LOG_CONSOLE_H_
#define LINEWATCHER_LOG_CONSOLE_H_

#include <string>

#include "platform/env.h"

namespace lw {

class Console {
 public:
  explicit Console(Env& env) : env_(env) {}

  // Each answers false when standard output refused bytes (or is not open).
  bool WriteLine(const std::u16string& text);  // text + CR LF
  bool Write(const std::u16string& text);      // no line end
  bool Flush();                                // a console only
  bool FlushAtExit();                          // whatever is still buffered

  static constexpr size_t kBufferSize = 128;

 private:
  OutputKind Kind();  // asked once, at the first write
  std::u16string Shown(const std::u16string& text);
  std::u16string Inert(const std::u16string& text);
  bool CouldCommand(const std::string& bytes) const;
  bool Put(const std::u16string& text, bool hand_over);
  bool HandOver(size_t count);

  Env& env_;
  bool opened_ = false;
  OutputKind kind_ = OutputKind::kNotOpen;
  bool utf8_ = false;  // the terminal's codeset, known with the kind
  std::string buffer_;
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_CONSOLE_H_
