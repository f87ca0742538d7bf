// The Windows Installer session that called one of the package's custom
// actions, as far as such an action needs it: the install's properties
// and its log.
#ifndef LINEWATCHER_PLATFORM_INSTALLER_SESSION_H_
#define LINEWATCHER_PLATFORM_INSTALLER_SESSION_H_

#include <string>

namespace lw {

class InstallerSession {
 public:
  // `handle` is the MSIHANDLE the action was called with.
  explicit InstallerSession(unsigned long handle) : handle_(handle) {}

  // The property's value; empty when it has none or cannot be read.
  std::u16string Property(const std::u16string& name) const;
  bool SetProperty(const std::u16string& name, const std::u16string& value);
  // A line in the install's log (msiexec /l*v).
  void Log(const std::u16string& line);

 private:
  unsigned long handle_;
};

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_INSTALLER_SESSION_H_
