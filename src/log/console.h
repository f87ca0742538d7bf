// Standard output under the program's console rules: text in the console
// code page on a console (the Ansi code page when redirected), CR LF line
// ends, and a 128-byte buffer that a console gets at every line end and a
// file or pipe only when full and at exit. On a terminal that acts on
// control characters, each one in the text shows as \xHH instead.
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
  bool Put(const std::u16string& text, bool hand_over);
  bool HandOver(size_t count);

  Env& env_;
  bool opened_ = false;
  OutputKind kind_ = OutputKind::kNotOpen;
  std::string buffer_;
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_CONSOLE_H_
