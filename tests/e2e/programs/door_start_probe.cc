// door_start_probe: a door that runs the real start-up and nothing else, for
// the end-to-end tests. It starts as QUORBAR does, calls DoorStart with the
// control file named by its first argument that is neither a switch nor a
// number (else NODE1.DAT), shows the session fields the start-up filled, one
// per line, reads one line from the caller or the sysop ("GOT:<line>") and
// ends with exit code 0.
#include <string>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/door_start.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "platform/console/console.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"

namespace {

using qb::door;

std::string ControlPath() {
  for (int i = 1; i <= platform::ParamCount(); ++i) {
    std::string_view arg = platform::ParamStr(i);
    if (arg.empty() || arg[0] == '/' || qb::IsWholeNumber(arg)) continue;
    return std::string(arg);
  }
  return "NODE1.DAT";
}

std::string Number(long value) { return std::to_string(value); }

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramArguments(argc, argv);
  platform::console::Init();
  qb::InitSerialLayer();
  qb::DetectMultitasker();

  qb::DoorStart(ControlPath());

  qb::DoorWriteLine("NAME=" + door.caller.userFirstName + "|" + door.caller.userLastName);
  qb::DoorWriteLine("GRAPHICS=" + Number(door.caller.graphicsLevel));
  qb::DoorWriteLine("LOCAL=" + Number(door.caller.localMode ? 1 : 0));
  qb::DoorWriteLine("MINUTES=" + Number(door.caller.minutesAllowed));
  qb::DoorWriteLine("COM=" + Number(door.caller.comPort) + " BAUD=" + Number(door.caller.baudRate));
  qb::DoorWriteLine("NODE=" + Number(door.caller.nodeNumber) +
                    " MULTI=" + Number(door.terminal.multitasker));
  qb::DoorWriteLine("READY");
  qb::Text<255> line;
  qb::DoorReadLine(line);
  qb::DoorWriteLine("GOT:" + line);
  platform::Halt(0);
}
