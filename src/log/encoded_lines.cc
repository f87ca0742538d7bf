#include "log/encoded_lines.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace lw {
namespace {

// Lines that repeat (empty ones, say) can look like the held tail at more
// than one place; after this many misses, encoding all is cheaper.
constexpr int kMostTailChecks = 4;

constexpr size_t kRoomAhead = 64 * 1024;

}  // namespace

const std::string& EncodedLines::Update(Env& env, const Lines& lines, FileEncoding encoding) {
  const FileForm form = FormOf(env, lines, encoding);
  return Reuse(env, lines, form, form == form_ ? KeptCount(lines) : 0);
}

const std::string& EncodedLines::UpdateForNewLine(Env& env, const Lines& lines,
                                                  FileEncoding encoding) {
  if (!EndsHeld(lines)) return Update(env, lines, encoding);
  return Reuse(env, lines, FormOf(env, lines, encoding), lines.size() - 1);
}

const std::string& EncodedLines::Reuse(Env& env, const Lines& lines, const FileForm& form,
                                       size_t kept) {
  try {
    if (form == form_) {
      DropFirst(lines_.size() - kept);
    } else {
      Clear();
      form_ = form;
      bytes_.assign(form.mark);
      kept = 0;
    }
    size_t bound = bytes_.size();
    for (size_t i = kept; i < lines.size(); ++i) bound += EncodedSizeBound(lines[i], form_.text);
    // Room for the lines of the calls to come too: growing the buffer later
    // holds the old and the new copy at once, which for a log of one long
    // line is megabytes.
    if (bound > bytes_.capacity()) bytes_.reserve(bound + kRoomAhead);
    for (size_t i = kept; i < lines.size(); ++i) Append(env, lines[i]);
    return bytes_;
  } catch (...) {
    Clear();  // half-updated bytes must not be built on; the next call starts afresh
    throw;
  }
}

bool EncodedLines::EndsHeld(const Lines& lines) const {
  if (lines.size() < 2 || lines_.empty() || lines.size() > lines_.size() + 1) return false;
  const size_t dropped = lines_.size() + 1 - lines.size();
  return FingerprintOf(lines.front()) == lines_[dropped] &&
         FingerprintOf(lines[lines.size() - 2]) == lines_.back();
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
    if (FingerprintOf(lines[count - 1]) != lines_.back()) continue;
    if (std::equal(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count),
                   lines_.end() - static_cast<std::ptrdiff_t>(count),
                   [](const std::u16string& line, const Fingerprint& held) {
                     return FingerprintOf(line) == held;
                   }))
      return count;
    if (++checks == kMostTailChecks) break;
  }
  return 0;
}

EncodedLines::Fingerprint EncodedLines::FingerprintOf(const std::u16string& line) {
  return {line.size(), std::hash<std::u16string_view>{}(line)};
}

void EncodedLines::DropFirst(size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += sizes_[i];
  bytes_.erase(form_.mark.size(), bytes);
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(count));
  sizes_.erase(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(count));
}

void EncodedLines::Append(Env& env, const std::u16string& line) {
  const size_t before = bytes_.size();
  AppendEncodedLine(env, line, form_.text, bytes_);
  lines_.push_back(FingerprintOf(line));
  sizes_.push_back(bytes_.size() - before);
}

}  // namespace lw
