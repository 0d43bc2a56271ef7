// QUORBAR: the one program of the bar, its configuration editor and its door
// runtime. Three one-time initialisations run before the entry looks at the
// first argument; every end goes through the exit chain.
#include "bar/program_entry.h"
#include "door/terminal/console_support.h"
#include "door/terminal/link.h"
#include "platform/console/console.h"
#include "platform/process/program_arguments.h"

int main(int argc, char** argv) {
  platform::SetProgramArguments(argc, argv);
  platform::console::Init();
  qb::InitSerialLayer();
  qb::DetectMultitasker();
  qb::RunProgram();
}
