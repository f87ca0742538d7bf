// Test helper: what FormatMessageW makes of the message table of a
// program, as Event Viewer does with an event source's message file.
//   format_message FILE LANGID
// Reads lines from standard input, each a message ID (hexadecimal) and its
// inserts, separated by tabs, in UTF-8; writes for each the formatted
// text in UTF-8 followed by a NUL byte, or "!error N" and a NUL byte.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::wstring FromUtf8(const std::string& bytes) {
  std::wstring text(bytes.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                    text.data(), static_cast<int>(text.size()));
  text.resize(n > 0 ? n : 0);
  return text;
}

std::string ToUtf8(const std::wstring& text) {
  std::string bytes(text.size() * 3, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(n > 0 ? n : 0);
  return bytes;
}

void Write(const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 1;
  const DWORD language = wcstoul(argv[2], nullptr, 16);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::wstring> fields;
    for (size_t start = 0, tab;; start = tab + 1) {
      tab = line.find('\t', start);
      fields.push_back(FromUtf8(line.substr(start, tab - start)));
      if (tab == std::string::npos) break;
    }
    std::vector<DWORD_PTR> inserts;
    for (size_t i = 1; i < fields.size(); ++i)
      inserts.push_back(reinterpret_cast<DWORD_PTR>(fields[i].c_str()));
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                           FORMAT_MESSAGE_ARGUMENT_ARRAY,
                       module, wcstoul(fields[0].c_str(), nullptr, 16), language,
                       reinterpret_cast<wchar_t*>(&text), 0,
                       reinterpret_cast<va_list*>(inserts.empty() ? nullptr : inserts.data()));
    if (n == 0)
      Write("!error " + std::to_string(GetLastError()));
    else
      Write(ToUtf8(std::wstring(text, n)));
    Write(std::string(1, '\0'));
    if (text) LocalFree(text);
  }
  FreeLibrary(module);
  return 0;
}
