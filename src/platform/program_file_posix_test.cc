#include "platform/program_file_posix.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/scratch_dir.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

// bin/linewatcher is the program; link/lw a link to it; other/linewatcher
// may not be executed; dir/linewatcher is a directory.
class ProgramFileTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    for (const char* sub : {"bin", "link", "other", "dir/linewatcher"})
      fs::create_directories(dir_ / sub);
    Write("bin/linewatcher", "program");
    fs::permissions(dir_ / "bin/linewatcher", fs::perms(0755));
    Write("other/linewatcher", "not a program");
    fs::permissions(dir_ / "other/linewatcher", fs::perms(0644));
    fs::create_symlink("../bin/linewatcher", dir_ / "link/lw");
  }
};

TEST_F(ProgramFileTest, FoundAsTheSystemFoundIt) {
  const std::string program = fs::canonical(dir_ / "bin/linewatcher").string();
  const std::string relative = fs::relative(dir_ / "bin/linewatcher", fs::current_path()).string();
  const std::string all_dirs = Name("dir") + ":" + Name("other") + ":" + Name("bin");
  const struct {
    std::string argv0;
    std::string path;  // PATH
    std::optional<std::string> found;
  } cases[] = {
      {Name("bin/linewatcher"), "", program},
      {relative, "", program},         // against the working directory
      {Name("link/lw"), "", program},  // links resolved
      {Name("bin/missing"), Name("bin"), std::nullopt},
      {"linewatcher", all_dirs, program},  // a directory and a non-program passed over
      {"lw", Name("other") + "::" + Name("link"), program},
      {"linewatcher", Name("other") + ":" + Name("dir"), std::nullopt},
      {"", Name("bin"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindProgramFile(c.argv0, c.path.c_str()), c.found) << c.argv0 << " in " << c.path;
}

}  // namespace
}  // namespace lw
