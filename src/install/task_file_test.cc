#include "install/task_file.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

constexpr std::u16string_view kTemplate =
    u"<Task>\r\n"
    u"<Description>status into C:\\linewatcher\\ups.txt</Description>\r\n"
    u"<Command>C:\\linewatcher\\linewatcher.exe</Command>\r\n"
    u"<Arguments>use_port=COM3 beeper_off=true</Arguments>\r\n"
    u"<WorkingDirectory>C:\\linewatcher</WorkingDirectory>\r\n"
    u"</Task>\r\n";

TEST(RegisteredTaskTest, PutsFolderEverywhereAndReplacesTheArguments) {
  EXPECT_EQ(RegisteredTask(kTemplate, u"C:\\Program Files\\R&D <UPS>", u"beeper_off=true"),
            u"<Task>\r\n"
            u"<Description>status into C:\\Program Files\\R&amp;D &lt;UPS&gt;\\ups.txt"
            u"</Description>\r\n"
            u"<Command>C:\\Program Files\\R&amp;D &lt;UPS&gt;\\linewatcher.exe</Command>\r\n"
            u"<Arguments>beeper_off=true</Arguments>\r\n"
            u"<WorkingDirectory>C:\\Program Files\\R&amp;D &lt;UPS&gt;</WorkingDirectory>\r\n"
            u"</Task>\r\n");
  // A folder that holds the template's own name is not replaced again.
  auto nested = RegisteredTask(kTemplate, u"C:\\linewatcher\\C:\\linewatcher", u"");
  ASSERT_TRUE(nested);
  EXPECT_NE(nested->find(u"<Command>C:\\linewatcher\\C:\\linewatcher\\linewatcher.exe"),
            std::u16string::npos);
}

TEST(RegisteredTaskTest, RefusesATemplateItCannotFill) {
  for (std::u16string_view damaged :
       {u"<Command>C:\\linewatcher\\linewatcher.exe</Command>",
        u"<Command>C:\\linewatcher\\x.exe</Command><Arguments>a",
        u"<Command>C:\\linewatcher\\x.exe</Command><Arguments>a</Arguments><Arguments>b</Arguments>",
        u"<Command>D:\\x.exe</Command><Arguments>a</Arguments>"}) {
    EXPECT_FALSE(RegisteredTask(damaged, u"C:\\x", u"y")) << std::string(damaged.begin(), damaged.end());
  }
}

TEST(Utf16LeFileTest, RoundTripsWithItsMarkAndRefusesOtherForms) {
  const std::u16string text = u"<Задача>\r\n";
  const std::string bytes = ToUtf16LeFile(text);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xff\xfe<\0", 4));
  EXPECT_EQ(FromUtf16LeFile(bytes), text);
  EXPECT_FALSE(FromUtf16LeFile("<Task/>"));
  EXPECT_FALSE(FromUtf16LeFile(bytes.substr(0, bytes.size() - 1)));
}

}  // namespace
}  // namespace lw
