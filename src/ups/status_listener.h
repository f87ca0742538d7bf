// Who hears that a run accepted a status reply: the outputs that show it,
// which live above the UPS work and so are reached through this.
#ifndef LINEWATCHER_UPS_STATUS_LISTENER_H_
#define LINEWATCHER_UPS_STATUS_LISTENER_H_

namespace lw {

class StatusListener {
 public:
  virtual ~StatusListener() = default;
  // Called once for each reply the run accepts, after RunStatus has it.
  virtual void StatusAccepted() = 0;
};

}  // namespace lw

#endif  // LINEWATCHER_UPS_STATUS_LISTENER_H_
