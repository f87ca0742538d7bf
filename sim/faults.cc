#include "faults.h"

namespace upssim {

Reply ShapeStatusReply(std::string status, const Faults& faults) {
  // "(220.5 000.0 ...": the blank after the input voltage.
  constexpr std::size_t kFirstBlank = 6;
  if (faults.wrong_layout && status.size() > kFirstBlank) status[kFirstBlank] = ',';
  if (faults.no_cr && status.ends_with('\r')) status.pop_back();
  if (faults.cut && *faults.cut < status.size()) status.resize(*faults.cut);

  Reply reply;
  if (faults.gap) {
    reply.pause_after = faults.stray.size() + faults.gap_at;
    reply.pause = *faults.gap;
  }
  reply.bytes = faults.stray + status;
  reply.repeat = faults.endless;
  return reply;
}

}  // namespace upssim
