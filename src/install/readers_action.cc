// readers_action.dll: the MSI's custom action LwResolveReaders, run before
// the settings are checked. READERS names the page's readers as Windows
// does ("Users", "Пользователи", "DOMAIN\name") or by a SID; the install
// remembers and hands on a SID in Windows' own form, which this action
// puts in LwReadersOk, when it is a SID as the program takes it. A value
// that is neither a SID nor a name Windows knows leaves LwReadersOk empty,
// and the check that follows refuses it with the install's own message.
#include "platform/account_sid.h"
#include "platform/installer_session.h"
#include "platform/sid_text.h"

namespace {

constexpr unsigned int kSuccess = 0;

bool LooksLikeSid(const std::u16string& value) {
  return value.size() > 4 && (value[0] == u'S' || value[0] == u's') && value[1] == u'-';
}

}  // namespace

extern "C" __declspec(dllexport) unsigned int __stdcall LwResolveReaders(unsigned long handle) {
  lw::InstallerSession install(handle);
  const std::u16string value = install.Property(u"LwReaders");
  const std::optional<std::u16string> sid =
      LooksLikeSid(value) ? lw::CanonicalSidText(value) : lw::AccountSidText(value);
  if (sid && lw::IsSidText(*sid)) {
    install.SetProperty(u"LwReadersOk", *sid);
    install.Log(u"LwResolveReaders: READERS \"" + value + u"\" = " + *sid);
  } else {
    install.Log(u"LwResolveReaders: READERS \"" + value +
                u"\": не SID и не группа или учётная "
                u"запись, которую знает Windows");
  }
  return kSuccess;
}
