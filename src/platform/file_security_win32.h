// The rights of the files a run makes as SYSTEM or as an administrator:
// theirs alone. A folder's inherited rights commonly let Users read every
// file in it, and a read handle is enough to stop a save (a rename over a
// file needs it unshared for deletion) or to keep the run's lock file
// busy. So such a run gives what it makes a protected DACL — SYSTEM and
// Administrators full control, nothing inherited — and an ordinary user
// can open none of it. An ordinary run's files keep the folder's rights.
#ifndef LINEWATCHER_PLATFORM_FILE_SECURITY_WIN32_H_
#define LINEWATCHER_PLATFORM_FILE_SECURITY_WIN32_H_

#include <windows.h>

#include <string>

namespace lw {

inline constexpr wchar_t kOwnFileSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// The run's own rights and read access for one SID (string form): a
// privileged run's page, made to be opened by people without elevation.
std::wstring ReadableFileSddl(const std::u16string& reader_sid);

// True when the process's token has the Administrators group enabled: a
// run as SYSTEM or an elevated administrator's (not a filtered UAC token).
bool RunsPrivileged();

// True when `descriptor` names SYSTEM or Administrators as its owner: what
// a privileged run or an administrator made. The owner of anything else
// may change its rights whenever it likes.
bool OwnedByAdministrators(PSECURITY_DESCRIPTOR descriptor);

// True when a file of `descriptor` (its owner and DACL) keeps its DACL
// across a privileged run's saves: a protected one of SYSTEM's or the
// Administrators'.
bool KeepsItsDacl(PSECURITY_DESCRIPTOR descriptor);

// Makes Administrators the owner of the open `file` (opened with
// WRITE_OWNER and WRITE_DAC) and `dacl` its protected DACL: a lock file
// that someone else made is then no longer theirs to open again.
bool TakeOver(HANDLE file, PACL dacl);

// The security a file gets when it is made; nothing for an ordinary run.
class FileSecurity {
 public:
  // For a file made anew (a lock file): the run's own protected DACL.
  explicit FileSecurity(bool privileged);
  // For a file that takes `target`'s place: the target's DACL when that is
  // protected and the target is SYSTEM's or the Administrators' (ours, or
  // one an administrator set, say to grant a reader), so that it outlives
  // the saves; else the run's own. A protected DACL on a file that an
  // ordinary user planted stays that user's choice: it is not kept.
  FileSecurity(bool privileged, const std::u16string& target);
  // For a file made to be read: ReadableFileSddl(reader.sid), whatever the
  // file it replaces had; the run's own rights when that SID cannot be used.
  struct ForReader {
    const std::u16string& sid;
  };
  FileSecurity(bool privileged, ForReader reader);
  ~FileSecurity();
  FileSecurity(const FileSecurity&) = delete;
  FileSecurity& operator=(const FileSecurity&) = delete;

  // For CreateFileW; null for an ordinary run (the folder's rights).
  SECURITY_ATTRIBUTES* attributes() { return dacl_ ? &attributes_ : nullptr; }
  PACL dacl() const { return dacl_; }

 private:
  void UseOwn();
  bool UseSddl(const wchar_t* sddl);
  void Use(PACL dacl);

  HLOCAL allocated_ = nullptr;  // the descriptor `dacl_` lies in
  PACL dacl_ = nullptr;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace lw

#endif  // LINEWATCHER_PLATFORM_FILE_SECURITY_WIN32_H_
