#include "log/encoded_lines.h"

#include <algorithm>

namespace lw {
namespace {

// Lines that repeat (empty ones, say) can look like the held tail at more
// than one place; after this many misses, encoding all is cheaper.
constexpr int kMostTailChecks = 4;

}  // namespace

const std::string& EncodedLines::Update(Env& env, const Lines& lines, FileEncoding encoding) {
  try {
    const FileForm form = FormOf(env, lines, encoding);
    size_t kept = 0;
    if (form == form_) {
      kept = KeptCount(lines);
      DropFirst(lines_.size() - kept);
    } else {
      Clear();
      form_ = form;
      bytes_.assign(form.mark);
    }
    for (size_t i = kept; i < lines.size(); ++i) Append(env, lines[i]);
    return bytes_;
  } catch (...) {
    Clear();  // half-updated bytes must not be built on; the next call starts afresh
    throw;
  }
}

void EncodedLines::Clear() {
  form_ = FileForm{};
  lines_.clear();
  sizes_.clear();
  bytes_.clear();
}

// The usual case, one new line, is found at the first try: the line before
// the last of `lines` is the last one held.
size_t EncodedLines::KeptCount(const Lines& lines) const {
  if (lines_.empty()) return 0;
  int checks = 0;
  for (size_t count = std::min(lines.size(), lines_.size()); count > 0; --count) {
    if (lines[count - 1] != lines_.back()) continue;
    if (std::equal(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count),
                   lines_.end() - static_cast<std::ptrdiff_t>(count)))
      return count;
    if (++checks == kMostTailChecks) break;
  }
  return 0;
}

void EncodedLines::DropFirst(size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += sizes_[i];
  bytes_.erase(form_.mark.size(), bytes);
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
  sizes_.erase(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(count));
}

void EncodedLines::Append(Env& env, const std::u16string& line) {
  const std::string encoded = EncodeLine(env, line, form_.text);
  bytes_ += encoded;
  lines_.push_back(line);
  sizes_.push_back(encoded.size());
}

}  // namespace lw
