#include "platform/file_attributes.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(FileAttributes, OnlyAPlainFileIsClearedAway) {
  const struct {
    uint32_t attributes;
    bool plain;
    uint32_t writable;  // for a plain one
  } cases[] = {
      {0x20, true, 0x20},  // archive
      {kAttributeNormal, true, kAttributeNormal},
      {0x21, true, 0x20},  // read-only, archive
      {kAttributeReadOnly, true, kAttributeNormal},
      {0x27, true, 0x26},      // hidden and system too
      {0x2020, true, 0x2020},  // not indexed
      {kAttributeDirectory, false, 0},
      {kAttributeDirectory | kAttributeReadOnly, false, 0},
      {kAttributeReparsePoint | 0x20, false, 0},                 // a link to a file
      {kAttributeReparsePoint | kAttributeDirectory, false, 0},  // a link or junction
      {kAttributeReparsePoint | kAttributeReadOnly, false, 0},
      {kAttributeDevice, false, 0},
      {kInvalidAttributes, false, 0},  // nothing found
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainFile(c.attributes), c.plain) << std::hex << c.attributes;
    if (c.plain) {
      EXPECT_EQ(WritableAttributes(c.attributes), c.writable) << std::hex << c.attributes;
    }
  }
}

}  // namespace
}  // namespace lw
