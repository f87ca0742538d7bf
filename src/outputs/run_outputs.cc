#include "outputs/run_outputs.h"

#include "outputs/run_events.h"

namespace lw {

void RunOutputs::StatusAccepted(const AcceptedStatus& status) {
  metrics_.Write(status);
  page_.StatusAccepted(status);
}

void RunOutputs::RunEnded(const RunFindings& found) {
  LastSaves(found.last_status);
  if (settings_.report_events) ReportRunEvents(env_, log_, found);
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
