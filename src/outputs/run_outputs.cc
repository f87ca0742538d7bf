#include "outputs/run_outputs.h"

namespace lw {

void RunOutputs::StatusAccepted() {
  metrics_.Write();
  page_.StatusAccepted();
}

}  // namespace lw
