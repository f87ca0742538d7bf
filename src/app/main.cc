#include "app/run.h"
#include "platform/process.h"

int main() {
  lw::PrepareProcess();
  return lw::RunProgram(lw::SystemEnv(), lw::SystemSerialPorts());
}
