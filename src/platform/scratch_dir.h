// Test fixture: a fresh directory of real files for each test, removed
// after it.
#ifndef LINEWATCHER_PLATFORM_SCRATCH_DIR_H_
#define LINEWATCHER_PLATFORM_SCRATCH_DIR_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/env.h"

namespace lw {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("lw-test-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Name(const std::string& name) const { return (dir_ / name).string(); }
  std::u16string Path(const std::string& name) const { return (dir_ / name).u16string(); }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  Env& env_ = SystemEnv();
  std::filesystem::path dir_;
};

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_SCRATCH_DIR_H_
