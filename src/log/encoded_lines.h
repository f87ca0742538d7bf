// The bytes of a file of lines, kept from save to save: its owner tells it
// what changed since the last save — one line added at the end and the
// oldest few dropped, or everything anew — so a save encodes only the new
// line and cuts away the bytes of the dropped ones, and its cost follows
// what changed and not the length of the log.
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
  // The file's bytes for `lines` in `encoding`, every line encoded anew.
  const std::string& Rebuild(Env& env, const Lines& lines, FileEncoding encoding);

  // The file's bytes for `lines` in `encoding`, where `lines` are the lines
  // of the last call less their `dropped` oldest, with one line added at the
  // end. Only that line is encoded, unless nothing is held (after Clear) or
  // the file's form changed with the first line; then all of them are.
  const std::string& LineAdded(Env& env, const Lines& lines, FileEncoding encoding, size_t dropped);

  // Lets go of the held bytes: the lines changed in some other way, and the
  // next update encodes every line.
  void Clear();

 private:
  void DropFirst(size_t count);
  void Append(Env& env, const std::u16string& line);

  bool held_ = false;
  FileForm form_;
  std::deque<size_t> sizes_;  // each held line's byte count, CR LF in
  std::string bytes_;         // the mark, then each line's bytes
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_ENCODED_LINES_H_
