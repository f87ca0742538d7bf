// Test helper: holds a file open, as another Windows program may, until it
// is told to let go.  hold_file PATH [reader]
// Without sharing by default; "reader" holds it as an ordinary reader
// does: reading, sharing read and write but not deletion. Prints "held"
// once the file is held; lets go when a line arrives on standard input or
// it ends.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && !(argc == 3 && std::wcscmp(argv[2], L"reader") == 0)) return 2;
  const bool reader = argc == 3;
  HANDLE file = CreateFileW(argv[1], reader ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                            reader ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  char line[16];
  std::fgets(line, sizeof line, stdin);
  CloseHandle(file);
  return 0;
}
