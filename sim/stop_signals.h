// SIGTERM, SIGINT and SIGHUP ask the simulator to stop cleanly.
#ifndef LINEWATCHER_SIM_STOP_SIGNALS_H_
#define LINEWATCHER_SIM_STOP_SIGNALS_H_

namespace upssim {

// The handlers only raise a flag, and are installed without SA_RESTART so
// that a blocking poll() returns at once. SIGPIPE is ignored.
void InstallStopHandlers();

bool StopRequested();

}  // namespace upssim

#endif  // LINEWATCHER_SIM_STOP_SIGNALS_H_
