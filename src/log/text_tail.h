// The lines at the end of a long text file, decoded from the file's two
// ends only: its head for the encoding, its tail for the lines.
#ifndef LINEWATCHER_LOG_TEXT_TAIL_H_
#define LINEWATCHER_LOG_TEXT_TAIL_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "log/text_file.h"
#include "platform/env.h"

namespace lw {

// The lines a load keeps of a file of which only the two ends were read:
// the encoding from the head; then, of the file's last `max_bytes` bytes
// (the window), the last `max_lines` lines. `ends.tail` holds the window
// and, where the file goes on before it, the code unit just before, which
// tells whether the window begins a line. A line that began before the
// window counts only on the `last_try`, and only when nothing else is in
// the window: then it is kept from the window's first character boundary.
// Nothing when the window holds too few whole lines and it is not the last
// try (read a longer tail then).
std::optional<DecodedText> DecodeLastLines(Env& env, Env::FileEnds ends, size_t max_lines,
                                           uint64_t max_bytes, bool last_try);

// What a tail must hold ahead of the window: one code unit.
inline constexpr uint64_t kLookBehindBytes = 2;

}  // namespace lw

#endif  // LINEWATCHER_LOG_TEXT_TAIL_H_
