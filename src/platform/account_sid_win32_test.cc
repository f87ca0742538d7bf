#include <windows.h>

#include <gtest/gtest.h>

#include "platform/account_sid.h"

namespace lw {
namespace {

TEST(AccountSidTest, GroupsByTheirNames) {
  struct Case {
    std::u16string name;
    std::u16string sid;
  };
  for (const Case& c : std::initializer_list<Case>{
           {u"Users", u"S-1-5-32-545"},
           {u"BUILTIN\\Users", u"S-1-5-32-545"},
           {u"users", u"S-1-5-32-545"},
           {u"Administrators", u"S-1-5-32-544"},
           {u"Everyone", u"S-1-1-0"},
       }) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(AccountSidText(c.name), c.sid);
  }
}

TEST(AccountSidTest, NothingForWhatNamesNoGrantee) {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  for (const std::u16string& name :
       {std::u16string(), std::u16string(u"no such group here"), std::u16string(u"S-1-5-32-545"),
        std::u16string(u"BUILTIN"), std::u16string(reinterpret_cast<char16_t*>(computer))}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_EQ(AccountSidText(name), std::nullopt);
  }
}

TEST(AccountSidTest, SidTextInWindowsOwnForm) {
  EXPECT_EQ(CanonicalSidText(u"S-1-5-32-545"), u"S-1-5-32-545");
  EXPECT_EQ(CanonicalSidText(u"S-1-5-21-1-2-3-1010"), u"S-1-5-21-1-2-3-1010");
  EXPECT_EQ(CanonicalSidText(u"s-1-5-32-545"), u"S-1-5-32-545");
  for (const char16_t* text : {u"", u"S-1-5 x", u"S-1-5-32-545x", u"S-1-5-32-545\"x",
                               u"S-1-5-32-545 Users", u"S-1", u"Users"}) {
    SCOPED_TRACE(std::u16string(text).size());
    EXPECT_EQ(CanonicalSidText(text), std::nullopt);
  }
}

}  // namespace
}  // namespace lw
