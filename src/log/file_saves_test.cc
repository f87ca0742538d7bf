#include "log/file_saves.h"

#include <gtest/gtest.h>

#include "platform/fake_env.h"

namespace lw {
namespace {

// One save that succeeds clears a file, whatever failed before or after;
// the rest are named in the order first tried, each once.
TEST(FileSaves, NamesTheFilesOfWhichNoSaveSucceeded) {
  FakeEnv env;
  const std::u16string log = env.Path(u"ups.log"), report = env.Path(u"ups.txt"),
                       page = env.Path(u"ups.html"), metrics = env.Path(u"ups.prom");
  FileSaves saves(env);
  env.held_files = {page, report, log};
  EXPECT_FALSE(saves.Replace(page, "a"));
  EXPECT_FALSE(saves.Replace(log, "a"));
  saves.Failed(metrics);
  EXPECT_FALSE(saves.Replace(report, "a"));
  env.held_files.erase(log);
  EXPECT_TRUE(saves.Replace(log, "b"));
  EXPECT_EQ(env.files.at(log), "b");
  env.held_files.insert(log);
  EXPECT_FALSE(saves.Replace(log, "c"));
  EXPECT_FALSE(saves.Replace(page, "c"));
  EXPECT_EQ(saves.NeverSaved(), (std::vector<std::u16string>{page, metrics, report}));
}

}  // namespace
}  // namespace lw
