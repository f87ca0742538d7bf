/*
 * Decides whether a device number belongs to a kernel console by looking up the number of each
 * listed name in sysfs.
 */
#include "serial/consoles_posix.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace lw {
namespace {

// A sysfs "dev" file holds "major:minor".
bool DeviceOfName(const std::string& sys_class_tty, const std::string& name, dev_t& device) {
  std::ifstream file(sys_class_tty + "/" + name + "/dev");
  unsigned major_number = 0, minor_number = 0;
  char colon = 0;
  if (!(file >> major_number >> colon >> minor_number) || colon != ':') return false;
  device = makedev(major_number, minor_number);
  return true;
}

}  // namespace

bool IsKernelConsole(dev_t device, const std::string& sys_class_tty) {
  std::ifstream active(sys_class_tty + "/console/active");
  std::string names;
  std::getline(active, names);
  // "console" is added to the list, so it is checked even when the active file is missing or
  // empty.
  std::istringstream words(names + " console");
  std::string name;
  while (words >> name) {
    dev_t console = 0;
    // A name without a readable dev file is skipped and the search goes on.
    if (DeviceOfName(sys_class_tty, name, console) && console == device) return true;
  }
  return false;
}

}  // namespace lw
