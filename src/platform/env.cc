#include "platform/env.h"

#include <vector>

namespace lw {

bool IsDirectoryCut(char16_t c) {
#ifdef _WIN32
  return c == u'\\' || c == u':';
#else
  return c == u'/';
#endif
}

void MakeDirectoryChain(Env& env, std::u16string name) {
  std::vector<std::u16string> missing;
  for (;;) {
    if (!name.empty() && name.back() == kPathSeparator) name.pop_back();
    if (name.size() < 3 || env.IsDirectory(name)) break;
    size_t cut = name.size();
    while (cut > 0 && !IsDirectoryCut(name[cut - 1])) --cut;
    if (cut == name.size()) break;  // the name is all parent, e.g. "C:"
    missing.push_back(name);
    name.resize(cut);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (!env.MakeDirectory(*it)) return;
}

LockAttempt WaitForFileLock(Env& env, const std::u16string& path, uint64_t wait_ms,
                            uint32_t retry_ms) {
  const uint64_t start = env.MonotonicMilliseconds();
  for (;;) {
    LockAttempt attempt = env.TryLockFile(path);
    if (attempt.state != LockAttempt::kBusy) return attempt;
    if (env.MonotonicMilliseconds() - start >= wait_ms) return attempt;
    env.Sleep(retry_ms);
  }
}

std::u16string SystemErrorText(Env& env, uint32_t code) {
  std::u16string text = env.RawErrorText(code);
  while (!text.empty() && (text.back() <= 32 || text.back() == u'.')) text.pop_back();
  return text;
}

}  // namespace lw
