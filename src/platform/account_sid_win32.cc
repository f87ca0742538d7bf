// LookupAccountNameW, asked twice: once for the sizes it needs, then for
// the SID and its kind; the SID's text both ways by the SDDL calls.
#include <windows.h>

#include <sddl.h>

#include <vector>

#include "platform/account_sid.h"

namespace lw {
namespace {

// The kinds of account a right can be granted to.
bool IsGrantee(SID_NAME_USE use) {
  return use == SidTypeUser || use == SidTypeGroup || use == SidTypeAlias ||
         use == SidTypeWellKnownGroup;
}

std::optional<std::u16string> TextOf(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return std::nullopt;
  std::u16string result(reinterpret_cast<const char16_t*>(text));
  LocalFree(text);
  return result;
}

}  // namespace

std::optional<std::u16string> AccountSidText(const std::u16string& name) {
  if (name.empty()) return std::nullopt;
  const auto* account = reinterpret_cast<const wchar_t*>(name.c_str());
  DWORD sid_size = 0, domain_size = 0;
  SID_NAME_USE use;
  LookupAccountNameW(nullptr, account, nullptr, &sid_size, nullptr, &domain_size, &use);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || sid_size == 0) return std::nullopt;
  std::vector<BYTE> sid(sid_size);
  std::vector<wchar_t> domain(domain_size + 1);
  if (!LookupAccountNameW(nullptr, account, sid.data(), &sid_size, domain.data(), &domain_size,
                          &use) ||
      !IsGrantee(use))
    return std::nullopt;
  return TextOf(sid.data());
}

std::optional<std::u16string> CanonicalSidText(const std::u16string& text) {
  // Wine reads "" as the null SID, S-1-0-0.
  if (text.empty()) return std::nullopt;
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(reinterpret_cast<const wchar_t*>(text.c_str()), &sid))
    return std::nullopt;
  std::optional<std::u16string> result = TextOf(sid);
  LocalFree(sid);
  return result;
}

}  // namespace lw
