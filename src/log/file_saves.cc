#include "log/file_saves.h"

namespace lw {

bool FileSaves::Replace(const std::u16string& path, const std::string& bytes,
                        const std::u16string& reader_sid) {
  const bool saved = reader_sid.empty() ? env_.ReplaceFileContent(path, bytes)
                                        : env_.ReplaceReadableFileContent(path, bytes, reader_sid);
  Note(path, saved);
  return saved;
}

void FileSaves::Note(const std::u16string& path, bool saved) {
  for (auto& [known, ever_saved] : files_) {
    if (known == path) {
      ever_saved = ever_saved || saved;
      return;
    }
  }
  files_.emplace_back(path, saved);
}

std::vector<std::u16string> FileSaves::NeverSaved() const {
  std::vector<std::u16string> paths;
  for (const auto& [path, ever_saved] : files_)
    if (!ever_saved) paths.push_back(path);
  return paths;
}

}  // namespace lw
