// The bytes of a file of lines, kept from save to save: each save encodes
// only the lines added since the last one and cuts away the bytes of the
// lines that fell out at the front, so its cost follows what changed and
// not the length of the log.
#ifndef LINEWATCHER_LOG_ENCODED_LINES_H_
#define LINEWATCHER_LOG_ENCODED_LINES_H_

#include <cstddef>
#include <deque>
#include <string>

#include "log/text_file.h"
#include "platform/env.h"

namespace lw {

class EncodedLines {
 public:
  // The file's bytes for `lines` in `encoding`: always what EncodeLines
  // gives. When `lines` begins with the tail of the lines of the last call,
  // only the lines after that tail are encoded; otherwise, or when the
  // file's form changed, all of them are.
  const std::string& Update(Env& env, const Lines& lines, FileEncoding encoding);

  // The same bytes, found without reading the held lines when `lines` are
  // those of the last call with one line added at the end and the oldest
  // ones gone, as a log writer's lines change: only the lines at both ends
  // of what was held are compared. A change of another kind is found by
  // those ends and handed to Update, except a change inside the held lines
  // that keeps their ends and their count, which callers must not make.
  const std::string& UpdateForNewLine(Env& env, const Lines& lines, FileEncoding encoding);

  // Lets go of the held bytes, so that the next update encodes every line.
  void Clear();

 private:
  // Gives the bytes of `lines` in `form` from the held ones, of which the
  // last `kept` are the first `kept` of `lines` (all are encoded anew when
  // the form changed).
  const std::string& Reuse(Env& env, const Lines& lines, const FileForm& form, size_t kept);
  // How many of the first `lines` are the last ones held; 0 when none are.
  size_t KeptCount(const Lines& lines) const;
  // Whether `lines` hold the oldest held line that one new line leaves and
  // the newest held line, each where that new line puts it.
  bool EndsHeld(const Lines& lines) const;
  void DropFirst(size_t count);
  void Append(Env& env, const std::u16string& line);

  // What tells a held line from another without a copy of it, since a log
  // line can be megabytes long: its length and a 64-bit hash. Lines that
  // differ yet share both are not a practical risk.
  struct Fingerprint {
    size_t length = 0;
    size_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
  };
  static Fingerprint FingerprintOf(const std::u16string& line);

  FileForm form_;
  std::deque<Fingerprint> lines_;  // the lines whose bytes are held
  std::deque<size_t> sizes_;       // each one's byte count, CR LF in
  std::string bytes_;              // the mark, then each line's bytes
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_ENCODED_LINES_H_
