// The Russian words that go with a count, for the program's messages.
#ifndef LINEWATCHER_LOG_RUSSIAN_PLURAL_H_
#define LINEWATCHER_LOG_RUSSIAN_PLURAL_H_

#include <cstdint>

namespace lw {

// The Russian noun form that goes with the count `n`: `one` as in
// "1 запуск" and "21 запуск", `few` as in "2 запуска" and "34 запуска",
// `many` as in "5 запусков", "11 запусков" and "112 запусков".
template <typename Char>
const Char* RussianPlural(uint64_t n, const Char* one, const Char* few, const Char* many) {
  if (n % 100 >= 11 && n % 100 <= 14) return many;
  if (n % 10 == 1) return one;
  if (n % 10 >= 2 && n % 10 <= 4) return few;
  return many;
}

}  // namespace lw

#endif  // LINEWATCHER_LOG_RUSSIAN_PLURAL_H_
