#include "app/run.h"

int main() { return lw::RunProgram(lw::SystemEnv(), lw::SystemSerialPorts()); }
