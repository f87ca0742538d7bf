/*
 * Reads and sets installer properties and writes log lines through the Msi API, with a failed read
 * turned into an empty string.
 */
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <vector>

#include "platform/installer_session.h"

namespace lw {
namespace {

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

std::u16string InstallerSession::Property(const std::u16string& name) const {
  wchar_t empty[1] = L"";
  DWORD size = 0;
  // A first call with no room only asks for the length.
  if (MsiGetPropertyW(handle_, Wide(name), empty, &size) != ERROR_MORE_DATA) return u"";
  // That length leaves out the terminator, hence one more: a 5-character value needs 6, and the
  // second call sets size back to 5.
  std::vector<wchar_t> value(size + 1);
  size = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(handle_, Wide(name), value.data(), &size) != ERROR_SUCCESS) return u"";
  return std::u16string(reinterpret_cast<const char16_t*>(value.data()), size);
}

bool InstallerSession::SetProperty(const std::u16string& name, const std::u16string& value) {
  return MsiSetPropertyW(handle_, Wide(name), Wide(value)) == ERROR_SUCCESS;
}

void InstallerSession::Log(const std::u16string& line) {
  // The line as a field under the template "[1]": as the template itself,
  // its brackets would be read as properties.
  const MSIHANDLE record = MsiCreateRecord(1);
  if (!record) return;
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, Wide(line));
  MsiProcessMessage(handle_, INSTALLMESSAGE_INFO, record);
  // The record belongs to this function, so it is closed whatever the message call returned.
  MsiCloseHandle(record);
}

}  // namespace lw
