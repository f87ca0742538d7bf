#include "platform/file_security_win32.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>

#include "platform/handle_win32.h"
#include "platform/scratch_dir.h"

namespace lw {
namespace {

std::wstring Sddl(PACL dacl) {
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
  SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          &descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return L"?";
  std::wstring sddl(text);
  LocalFree(text);
  return sddl;
}

// What a privileged run gives a file it makes: SYSTEM and Administrators
// full control, protected from the folder's rights; an ordinary run gives
// nothing of its own.
TEST(FileSecurity, PrivilegedRunsMakeFilesOfTheirOwnRights) {
  FileSecurity ordinary(false);
  EXPECT_EQ(ordinary.attributes(), nullptr);
  FileSecurity own(true);
  ASSERT_NE(own.attributes(), nullptr);
  EXPECT_EQ(Sddl(own.dacl()), kOwnFileSddl);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(
      GetSecurityDescriptorControl(own.attributes()->lpSecurityDescriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  EXPECT_FALSE(own.attributes()->bInheritHandle);
  // A file not there yet gets the run's own rights too.
  FileSecurity for_missing(true, u"Z:\\no such folder\\ups.log");
  EXPECT_EQ(Sddl(for_missing.dacl()), kOwnFileSddl);
  FileSecurity ordinary_replacing(false, u"Z:\\no such folder\\ups.log");
  EXPECT_EQ(ordinary_replacing.attributes(), nullptr);
}

// The page's readers: read access beside the run's own rights, whatever the
// file had; a SID Windows cannot take grants nothing more.
TEST(FileSecurity, AFileMadeToBeReadGrantsItsReaderReadAccessOnly) {
  const std::u16string users = u"S-1-5-32-545", named = u"S-1-5-21-1-2-3-1010";
  FileSecurity page(true, FileSecurity::ForReader{users});
  EXPECT_EQ(Sddl(page.dacl()), L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)");
  FileSecurity other(true, FileSecurity::ForReader{named});
  EXPECT_EQ(Sddl(other.dacl()), L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;S-1-5-21-1-2-3-1010)");
  const std::u16string broken = u"S-1-x";
  FileSecurity refused(true, FileSecurity::ForReader{broken});
  EXPECT_EQ(Sddl(refused.dacl()), kOwnFileSddl);
  FileSecurity ordinary(false, FileSecurity::ForReader{users});
  EXPECT_EQ(ordinary.attributes(), nullptr);
}

// The rights a privileged run gives what it makes, the lock files among
// them, as handed to the system: SYSTEM and Administrators, no one else.
// (Under Wine a file's rights come back from its Unix mode, which follows
// the folder's, so only the descriptor itself shows this.)
TEST(FileSecurity, OwnRightsNameSystemAndAdministratorsAlone) {
  FileSecurity own(true);
  ASSERT_NE(own.dacl(), nullptr);
  ACL_SIZE_INFORMATION size{};
  ASSERT_TRUE(GetAclInformation(own.dacl(), &size, sizeof size, AclSizeInformation));
  ASSERT_EQ(size.AceCount, 2u);
  for (DWORD i = 0; i < size.AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(own.dacl(), i, &ace));
    ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    EXPECT_TRUE(IsWellKnownSid(sid, WinLocalSystemSid) ||
                IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
        << i;
  }
}

// A protected DACL is an administrator's choice only on a file of SYSTEM's
// or the Administrators'; one that an ordinary user planted (a grant to
// themselves) is not kept. Wine keeps no rights on its files, so the
// descriptors are made here as a file would have them.
TEST(FileSecurity, AProtectedDaclIsKeptOnlyOnAFileOfAdministrators) {
  const struct {
    const wchar_t* sddl;
    bool kept;
  } cases[] = {
      {L"O:SYD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", true},
      {L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)", true},
      {L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;FA;;;SY)", false},
      {L"O:BUD:P(A;;FA;;;SY)(A;;FA;;;BA)", false},
      {L"O:WDD:P(A;;FA;;;SY)", false},
      {L"O:SYD:(A;;FA;;;SY)(A;;FR;;;BU)", false},  // inherits: the folder's rights
      {L"D:P(A;;FA;;;SY)", false},                 // no owner to tell
  };
  for (const auto& c : cases) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    EXPECT_EQ(KeepsItsDacl(descriptor), c.kept) << std::wstring(c.sddl).c_str();
    LocalFree(descriptor);
  }
}

class FileSecurityOnDisk : public ScratchDir {};

// A file that replaces another keeps that one's protected DACL (an
// administrator's grant to a reader); one whose rights came from its folder
// gets the run's own.
TEST_F(FileSecurityOnDisk, AProtectedDaclOutlivesTheSaves) {
  const std::wstring granted = std::wstring(kOwnFileSddl) + L"(A;;FR;;;BU)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(granted.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  ScopedHandle made(CreateFileW(W(Path("ups.log")), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  LocalFree(descriptor);
  ASSERT_TRUE(made.valid());
  made.reset();
  PSECURITY_DESCRIPTOR found = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(W(Path("ups.log")), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, nullptr, nullptr, &found),
            ERROR_SUCCESS);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(found, &control, &revision);
  LocalFree(found);
  // Wine keeps no DACL: it makes one up from the Unix mode, never protected.
  if (!(control & SE_DACL_PROTECTED)) GTEST_SKIP() << "this file system keeps no DACL";
  ScopedHandle plain(CreateFileW(W(Path("ups.txt")), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(plain.valid());
  plain.reset();

  FileSecurity kept(true, Path("ups.log"));
  EXPECT_EQ(Sddl(kept.dacl()), granted);
  FileSecurity own(true, Path("ups.txt"));
  EXPECT_EQ(Sddl(own.dacl()), kOwnFileSddl);
}

}  // namespace
}  // namespace lw
