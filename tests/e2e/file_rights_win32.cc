// Test helper: the rights of files as Windows reads them back.
//   file_rights PATH...
// Prints one line per path: its DACL in SDDL (whether protected, and each
// entry), or "-" when it cannot be read.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    wchar_t* sddl = nullptr;
    if (GetNamedSecurityInfoW(argv[i], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
        ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
      std::printf("%ls\n", sddl);
    } else {
      std::printf("-\n");
    }
    if (sddl) LocalFree(sddl);
    if (descriptor) LocalFree(descriptor);
  }
  return 0;
}
