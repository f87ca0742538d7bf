#include "app/run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  lw::PrepareProcess(argc, argv);
  return lw::RunProgram(lw::SystemEnv(), lw::SystemSerialPorts());
}
