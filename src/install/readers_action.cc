// readers_action.dll: the MSI's custom action LwResolveReaders, run before
// the settings are checked. READERS may name the page's readers as Windows
// does ("Users", "Пользователи", "DOMAIN\name"); the install checks,
// remembers and hands on a SID, so a name is put in its place here. A name
// that Windows does not know is left as it stands, and the check that
// follows refuses it with the install's own message.
#include "platform/account_sid.h"
#include "platform/installer_session.h"

namespace {

constexpr unsigned int kSuccess = 0;
// The property holding READERS's value, given or remembered.
constexpr char16_t kReaders[] = u"LwReaders";

}  // namespace

extern "C" __declspec(dllexport) unsigned int __stdcall LwResolveReaders(unsigned long handle) {
  lw::InstallerSession install(handle);
  const std::u16string name = install.Property(kReaders);
  if (const auto sid = lw::AccountSidText(name)) {
    install.SetProperty(kReaders, *sid);
    install.Log(u"LwResolveReaders: READERS \"" + name + u"\" = " + *sid);
  } else {
    install.Log(u"LwResolveReaders: READERS \"" + name + u"\": Windows не знает такой группы "
                u"или учётной записи");
  }
  return kSuccess;
}
