// task_setup "<folder>\linewatcher.exe" ARGUMENT...
//
// Run by the installer as SYSTEM, with the arguments it has checked and
// put together. Writes them, the one place they are kept, into
// <folder>\linewatcher-arguments.txt (ASCII, one line, which
// linewatcher-run.cmd reads), and the task that schtasks then registers,
// <folder>\linewatcher-task-registered.xml, from <folder>\linewatcher-task.xml.
// Exit code 0, or 1 with a line on standard error.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "install/task_file.h"

namespace {

int Fail(const char* message) {
  std::cerr << "task_setup: " << message << "\n";
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Fail("usage: task_setup <folder>\\linewatcher.exe ARGUMENT...");
  const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
  std::u16string arguments;
  for (int i = 2; i < argc; ++i) {
    if (!arguments.empty()) arguments += u' ';
    arguments += reinterpret_cast<const char16_t*>(argv[i]);
  }

  std::ifstream in(folder / "linewatcher-task.xml", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto template_text = lw::FromUtf16LeFile(bytes);
  if (!in.is_open() || !template_text) return Fail("cannot read linewatcher-task.xml");
  const auto task = lw::RegisteredTask(*template_text,
                                       reinterpret_cast<const char16_t*>(folder.c_str()),
                                       arguments);
  if (!task) return Fail("linewatcher-task.xml is not the packaged template");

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
  out << lw::ToUtf16LeFile(*task);
  out.close();
  if (!out) return Fail("cannot write linewatcher-task-registered.xml");
  return 0;
}
