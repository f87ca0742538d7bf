#include "log/encoded_lines.h"

namespace lw {
namespace {

constexpr size_t kRoomAhead = 64 * 1024;

}  // namespace

const std::string& EncodedLines::Rebuild(Env& env, const Lines& lines, FileEncoding encoding) {
  Clear();
  try {
    form_ = FormOf(env, lines, encoding);
    size_t bound = form_.mark.size();
    for (const std::u16string& line : lines) bound += EncodedSizeBound(line, form_.text);
    // Room for the lines of the calls to come too: growing the buffer later
    // holds the old and the new copy at once, which for a log of one long
    // line is megabytes.
    bytes_.reserve(bound + kRoomAhead);
    bytes_.assign(form_.mark);
    for (const std::u16string& line : lines) Append(env, line);
    held_ = true;
    return bytes_;
  } catch (...) {
    Clear();  // half-built bytes must not be built on; the next call starts afresh
    throw;
  }
}

const std::string& EncodedLines::LineAdded(Env& env, const Lines& lines, FileEncoding encoding,
                                           size_t dropped) {
  if (!held_ || lines.empty() || dropped > sizes_.size() || FormOf(env, lines, encoding) != form_)
    return Rebuild(env, lines, encoding);
  try {
    DropFirst(dropped);
    const std::u16string& line = lines.back();
    const size_t bound = bytes_.size() + EncodedSizeBound(line, form_.text);
    if (bound > bytes_.capacity()) bytes_.reserve(bound + kRoomAhead);
    Append(env, line);
    return bytes_;
  } catch (...) {
    Clear();
    throw;
  }
}

void EncodedLines::Clear() {
  held_ = false;
  form_ = FileForm{};
  sizes_.clear();
  bytes_.clear();
}

void EncodedLines::DropFirst(size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += sizes_[i];
  bytes_.erase(form_.mark.size(), bytes);
  sizes_.erase(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(count));
}

void EncodedLines::Append(Env& env, const std::u16string& line) {
  const size_t before = bytes_.size();
  AppendEncodedLine(env, line, form_.text, bytes_);
  sizes_.push_back(bytes_.size() - before);
}

}  // namespace lw
