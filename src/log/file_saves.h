// What became of the saves of each file a run writes. A file of which every
// save failed is named once as the run ends, so that a file that stayed
// behind (held by another program, a directory at its name) does not go
// unnoticed. The log writer keeps the one record; the metrics file and the
// status page save through it too.
#ifndef LINEWATCHER_LOG_FILE_SAVES_H_
#define LINEWATCHER_LOG_FILE_SAVES_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace lw {

class FileSaves {
 public:
  explicit FileSaves(Env& env) : env_(env) {}

  // Env::ReplaceFileContent, its outcome kept for `path`; with a reader
  // SID, Env::ReplaceReadableFileContent.
  bool Replace(const std::u16string& path, const std::string& bytes,
               const std::u16string& reader_sid = {});
  // A save that was due but could not even be tried.
  void Failed(const std::u16string& path) { Note(path, false); }

  // The files tried in this run of which no save succeeded, in the order
  // first tried.
  std::vector<std::u16string> NeverSaved() const;

 private:
  void Note(const std::u16string& path, bool saved);

  Env& env_;
  std::vector<std::pair<std::u16string, bool>> files_;  // path, saved at least once
};

}  // namespace lw

#endif  // LINEWATCHER_LOG_FILE_SAVES_H_
