// The Task Scheduler template of contrib/windows/linewatcher-task.xml,
// built into the installer's helper: the MSI installs no copy of it, which
// names the ZIP's folder.
#ifndef LINEWATCHER_INSTALL_TASK_TEMPLATE_H_
#define LINEWATCHER_INSTALL_TASK_TEMPLATE_H_

#include <string_view>

namespace lw {

std::u16string_view TaskTemplate();

}  // namespace lw

#endif  // LINEWATCHER_INSTALL_TASK_TEMPLATE_H_
