#include "install/task_file.h"

#include <gtest/gtest.h>

#include "install/task_template.h"

namespace lw {
namespace {

constexpr std::u16string_view kTemplate =
    u"<Task>\r\n"
    u"<Description>status into C:\\linewatcher\\ups.txt</Description>\r\n"
    u"<Interval>PT5M</Interval>\r\n"
    u"<Command>C:\\linewatcher\\linewatcher.exe</Command>\r\n"
    u"<Arguments>use_port=COM3 beeper_off=true</Arguments>\r\n"
    u"<WorkingDirectory>C:\\linewatcher</WorkingDirectory>\r\n"
    u"</Task>\r\n";

TEST(RegisteredTaskTest, PutsFolderEverywhereAndReplacesTheArgumentsAndIntervalAllEscaped) {
  EXPECT_EQ(RegisteredTask(kTemplate, u"C:\\Program Files\\R&D <UPS>", u"ups_command=<T&Q>", 1),
            u"<Task>\r\n"
            u"<Description>status into C:\\Program Files\\R&amp;D &lt;UPS&gt;\\ups.txt"
            u"</Description>\r\n"
            u"<Interval>PT1M</Interval>\r\n"
            u"<Command>C:\\Program Files\\R&amp;D &lt;UPS&gt;\\linewatcher.exe</Command>\r\n"
            u"<Arguments>ups_command=&lt;T&amp;Q&gt;</Arguments>\r\n"
            u"<WorkingDirectory>C:\\Program Files\\R&amp;D &lt;UPS&gt;</WorkingDirectory>\r\n"
            u"</Task>\r\n");
  // A folder that holds the template's own name is not replaced again.
  auto nested = RegisteredTask(kTemplate, u"C:\\linewatcher\\C:\\linewatcher", u"", 60);
  ASSERT_TRUE(nested);
  EXPECT_NE(nested->find(u"<Command>C:\\linewatcher\\C:\\linewatcher\\linewatcher.exe"),
            std::u16string::npos);
  EXPECT_NE(nested->find(u"<Interval>PT60M</Interval>"), std::u16string::npos);
}

TEST(RegisteredTaskTest, RefusesATemplateItCannotFill) {
  for (std::u16string_view damaged :
       {u"<Command>C:\\linewatcher\\linewatcher.exe</Command><Interval>PT5M</Interval>",
        u"<Command>C:\\linewatcher\\x.exe</Command><Interval>PT5M</Interval><Arguments>a",
        u"<Command>C:\\linewatcher\\x.exe</Command><Interval>PT5M</Interval>"
        u"<Arguments>a</Arguments><Arguments>b</Arguments>",
        u"<Command>C:\\linewatcher\\x.exe</Command><Arguments>a</Arguments>",
        u"<Command>D:\\x.exe</Command><Interval>PT5M</Interval><Arguments>a</Arguments>"}) {
    EXPECT_FALSE(RegisteredTask(damaged, u"C:\\x", u"y", 5))
        << std::string(damaged.begin(), damaged.end());
  }
}

TEST(RegisteredTaskTest, BuiltInTemplateIsFilledAndWrittenAsTaskSchedulerReadsIt) {
  const auto task = RegisteredTask(TaskTemplate(), u"C:\\Program Files\\linewatcher", u"x=1", 1);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->find(u"C:\\linewatcher"), std::u16string::npos);
  const std::string bytes = ToUtf16LeFile(TaskFileText(*task));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xff\xfe<\0", 4));
  EXPECT_EQ(TaskFileText(u"<a>\n<b/>\r\n</a>\n"),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a>\r\n<b/>\r\n</a>\r\n");
}

TEST(Utf16LeFileTest, WritesLittleEndianAfterItsMark) {
  EXPECT_EQ(ToUtf16LeFile(u"<Я>"), std::string("\xff\xfe<\0\x2f\x04>\0", 8));
}

}  // namespace
}  // namespace lw
