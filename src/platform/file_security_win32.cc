#include "platform/file_security_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/handle_win32.h"

namespace lw {

bool RunsPrivileged() {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) return false;
  BOOL member = FALSE;
  return CheckTokenMembership(nullptr, sid, &member) && member;
}

bool OwnedByAdministrators(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner)
    return false;
  return IsWellKnownSid(owner, WinLocalSystemSid) ||
         IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
}

bool KeepsItsDacl(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  return descriptor && GetSecurityDescriptorControl(descriptor, &control, &revision) &&
         (control & SE_DACL_PROTECTED) &&
         GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && dacl &&
         OwnedByAdministrators(descriptor);
}

bool TakeOver(HANDLE file, PACL dacl) {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
         SetSecurityInfo(file, SE_FILE_OBJECT,
                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                             PROTECTED_DACL_SECURITY_INFORMATION,
                         administrators, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

FileSecurity::FileSecurity(bool privileged) {
  if (privileged) UseOwn();
}

FileSecurity::FileSecurity(bool privileged, const std::u16string& target) {
  if (!privileged) return;
  // Looked at, not followed: a link's own rights go with the link, which
  // the save replaces. Full sharing, so that no one's hold is disturbed.
  ScopedHandle file(CreateFileW(W(target), READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR found = nullptr;
  if (file.valid() && GetSecurityInfo(file.get(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &found) == ERROR_SUCCESS) {
    if (KeepsItsDacl(found)) {
      allocated_ = found;
      Use(dacl);
      return;
    }
    LocalFree(found);
  }
  UseOwn();
}

std::wstring ReadableFileSddl(const std::u16string& reader_sid) {
  return std::wstring(kOwnFileSddl) + L"(A;;FR;;;" + W(reader_sid) + L")";
}

FileSecurity::FileSecurity(bool privileged, ForReader reader) {
  if (!privileged) return;
  if (!UseSddl(ReadableFileSddl(reader.sid).c_str())) UseOwn();
}

FileSecurity::~FileSecurity() {
  if (allocated_) LocalFree(allocated_);
}

void FileSecurity::UseOwn() { UseSddl(kOwnFileSddl); }

bool FileSecurity::UseSddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &made, nullptr))
    return false;
  if (allocated_) LocalFree(allocated_);
  allocated_ = made;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (GetSecurityDescriptorDacl(made, &present, &dacl, &defaulted) && present && dacl) Use(dacl);
  return dacl_ != nullptr;
}

void FileSecurity::Use(PACL dacl) {
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, dacl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return;
  attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, &descriptor_, FALSE};
  dacl_ = dacl;
}

}  // namespace lw
