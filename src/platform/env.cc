#include "platform/env.h"

namespace lw {

bool IsDirectoryCut(char16_t c) {
#ifdef _WIN32
  return c == u'\\' || c == u':';
#else
  return c == u'/';
#endif
}

std::u16string SystemErrorText(Env& env, uint32_t code) {
  std::u16string text = env.RawErrorText(code);
  while (!text.empty() && (text.back() <= 32 || text.back() == u'.')) text.pop_back();
  return text;
}

}  // namespace lw
