// A planned shutdown for power reasons: InitiateSystemShutdownExW, which
// shows its message to the users logged on, gives applications the time
// to close and closes them at the deadline. The call needs
// SeShutdownPrivilege, which the run's token holds but does not enable:
// it is enabled for the call alone and put back as it was.
#include <windows.h>

#include "platform/handle_win32.h"
#include "platform/power_off.h"

namespace lw {
namespace {

// The reason Windows records with the shutdown (its event 1074): power,
// environment, planned.
constexpr DWORD kPowerReason =
    SHTDN_REASON_MAJOR_POWER | SHTDN_REASON_MINOR_ENVIRONMENT | SHTDN_REASON_FLAG_PLANNED;
// "A system shutdown has already been scheduled" (winerror.h of newer
// SDKs): what a shutdown that InitiateShutdown scheduled answers.
constexpr DWORD kShutdownIsScheduled = 1190;

class ShutdownPrivilege {
 public:
  ShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
      return;
    token_ = ScopedHandle(token);
    TOKEN_PRIVILEGES enable{};
    enable.PrivilegeCount = 1;
    enable.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &enable.Privileges[0].Luid)) return;
    DWORD size = 0;
    // Without the privilege the call that needs it fails, and tells why.
    adjusted_ =
        AdjustTokenPrivileges(token_.get(), FALSE, &enable, sizeof before_, &before_, &size) &&
        GetLastError() == ERROR_SUCCESS;
  }
  ~ShutdownPrivilege() {
    if (adjusted_) AdjustTokenPrivileges(token_.get(), FALSE, &before_, 0, nullptr, nullptr);
  }
  ShutdownPrivilege(const ShutdownPrivilege&) = delete;
  ShutdownPrivilege& operator=(const ShutdownPrivilege&) = delete;

 private:
  ScopedHandle token_;
  TOKEN_PRIVILEGES before_{};
  bool adjusted_ = false;
};

PowerOffOutcome OutcomeOf(BOOL done) {
  if (done) return {PowerOffOutcome::kDone, 0};
  const DWORD error = GetLastError();
  if (error == ERROR_SHUTDOWN_IN_PROGRESS || error == kShutdownIsScheduled)
    return {PowerOffOutcome::kOtherPending, error};
  if (error == ERROR_NO_SHUTDOWN_IN_PROGRESS) return {PowerOffOutcome::kNonePending, error};
  return {PowerOffOutcome::kFailed, error};
}

}  // namespace

bool PowerOffAvailable() { return true; }

PowerOffOutcome SchedulePowerOffNow(uint32_t seconds, const std::u16string& message) {
  ShutdownPrivilege privilege;
  std::u16string text = message;  // the call takes a writable string
  return OutcomeOf(InitiateSystemShutdownExW(nullptr, const_cast<wchar_t*>(W(text)), seconds, TRUE,
                                             FALSE, kPowerReason));
}

PowerOffOutcome CancelPendingPowerOff() {
  ShutdownPrivilege privilege;
  return OutcomeOf(AbortSystemShutdownW(nullptr));
}

}  // namespace lw
