// task_setup "<folder>\linewatcher.exe" MINUTES ARGUMENT...
//
// Run by the installer as SYSTEM, with the arguments it has checked and
// put together. Writes them, the one place they are kept, into
// <folder>\linewatcher-arguments.txt (ASCII, one line, which
// linewatcher-run.cmd reads), and the task that schtasks then registers,
// <folder>\linewatcher-task-registered.xml: the built-in template, run
// every MINUTES (1 to 60) minutes.
// Exit code 0, or 1 with a line on standard error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "install/task_file.h"
#include "install/task_template.h"

namespace {

int Fail(const char* message) {
  std::cerr << "task_setup: " << message << "\n";
  return 1;
}

// 1 to 60 in plain digits, else 0.
int Minutes(const wchar_t* text) {
  int minutes = 0;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c < L'0' || *c > L'9' || c - text >= 2) return 0;
    minutes = minutes * 10 + (*c - L'0');
  }
  return minutes <= 60 ? minutes : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Fail("usage: task_setup <folder>\\linewatcher.exe MINUTES ARGUMENT...");
  const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
  const int minutes = Minutes(argv[2]);
  if (minutes == 0) return Fail("MINUTES is not a number from 1 to 60");
  std::u16string arguments;
  for (int i = 3; i < argc; ++i) {
    if (!arguments.empty()) arguments += u' ';
    arguments += reinterpret_cast<const char16_t*>(argv[i]);
  }

  const auto task = lw::RegisteredTask(
      lw::TaskTemplate(), reinterpret_cast<const char16_t*>(folder.c_str()), arguments, minutes);
  if (!task) return Fail("the built-in task template cannot be filled");

  std::string line;
  for (char16_t c : arguments) {
    if (c < 0x20 || c > 0x7e) return Fail("the arguments are not plain ASCII");
    line += static_cast<char>(c);
  }
  std::ofstream saved(folder / "linewatcher-arguments.txt", std::ios::binary | std::ios::trunc);
  saved << line << "\r\n";
  saved.close();
  if (!saved) return Fail("cannot write linewatcher-arguments.txt");

  const std::filesystem::path out_path = folder / "linewatcher-task-registered.xml";
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << lw::ToUtf16LeFile(lw::TaskFileText(*task));
  out.close();
  if (!out) return Fail("cannot write linewatcher-task-registered.xml");
  return 0;
}
