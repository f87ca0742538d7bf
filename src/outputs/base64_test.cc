/*
 * Checks the encoder on inputs of zero to six bytes, so that each length of last group occurs.
 */
#include "outputs/base64.h"

#include <gtest/gtest.h>

#include <utility>

namespace lw {
namespace {

// The high bytes in the last row reach the digits "+" and "/".
TEST(Base64, PaddingOfEachRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64(bytes), text) << bytes;
}

}  // namespace
}  // namespace lw
