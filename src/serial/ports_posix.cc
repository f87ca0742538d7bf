#include "serial/ports_posix.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "platform/io_posix.h"
#include "platform/locale_codec.h"
#include "platform/text.h"
#include "serial/port_names.h"

namespace lw {
namespace {

struct Family {
  const char* prefix;  // the kernel's name, before the index
  int first_com;       // the COM number of index 0
};
constexpr Family kFamilies[] = {{"ttyS", 1}, {"ttyUSB", 33}, {"ttyACM", 65}, {"ttyAMA", 97}};
constexpr int kPerFamily = 32;

}  // namespace

std::optional<std::string> DevicePathFor(const std::u16string& device_name) {
  if (!device_name.empty() && device_name[0] == u'/')
    return UserLocaleCodec().EncodeName(device_name);
  std::u16string_view rest(device_name);
  if (rest.substr(0, 3) != u"COM") return std::nullopt;
  const std::optional<int32_t> number = ReadPortNumber(rest.substr(3));
  if (!number) return std::nullopt;
  for (const Family& family : kFamilies) {
    const int index = *number - family.first_com;
    if (index >= 0 && index < kPerFamily)
      return std::string("/dev/") + family.prefix + std::to_string(index);
  }
  return std::nullopt;
}

std::optional<int> ComNumberForTty(const std::string& tty_name) {
  for (const Family& family : kFamilies) {
    const std::string prefix = family.prefix;
    if (tty_name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = tty_name.substr(prefix.size());
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (digits.size() > 1 && digits[0] == '0'))
      continue;
    const int index = std::stoi(digits);
    if (index < kPerFamily) return family.first_com + index;
  }
  return std::nullopt;
}

bool ListSysfsPorts(std::vector<ListedPort>& ports) {
  const auto names = DirectoryNames("/sys/class/tty");
  if (!names) return false;
  std::map<int, std::u16string> found;
  for (const std::string& name : *names) {
    const std::optional<int> com = ComNumberForTty(name);
    if (!com) continue;
    // Only devices the kernel found hardware for have a `device` link;
    // the 32 legacy ttyS placeholders of a PC mostly do not.
    struct stat st;
    if (lstat(("/sys/class/tty/" + name + "/device").c_str(), &st) != 0) continue;
    found[*com] = u"COM" + DecimalText(static_cast<uint64_t>(*com));
  }
  for (const auto& [number, name] : found) ports.push_back({ListedPort::Kind::kText, name});
  return true;
}

}  // namespace lw
