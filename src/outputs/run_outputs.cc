#include "outputs/run_outputs.h"

#include "outputs/state_follow_up.h"

namespace lw {

void RunOutputs::StatusAccepted(const AcceptedStatus& status) {
  metrics_.Write(status);
  page_.StatusAccepted(status);
}

void RunOutputs::RunEnded(const RunFindings& found) {
  page_.ShowPowerOff(FollowUpState(env_, log_, files_,
                                   {settings_.power_off_minutes, settings_.report_events}, found));
  LastSaves(found.last_status);
  NameFilesNeverSaved();
}

void RunOutputs::RunBrokenOff(const std::optional<AcceptedStatus>& last) {
  LastSaves(last);
  NameFilesNeverSaved();
}

void RunOutputs::LastSaves(const std::optional<AcceptedStatus>& last) {
  metrics_.Write(last);
  page_.RunEnded(last);
}

// Named once, after every other save: a file that stayed behind for the
// whole run, held by another program or with a directory at its name, say.
void RunOutputs::NameFilesNeverSaved() {
  try {
    for (const std::u16string& path : log_.Saves().NeverSaved())
      log_.WriteLog(u"Файл \"" + path + u"\" не удалось сохранить ни разу за этот запуск!", false);
  } catch (...) {
    // Out of memory: the files go unnamed, and the run still ends.
  }
}

}  // namespace lw
