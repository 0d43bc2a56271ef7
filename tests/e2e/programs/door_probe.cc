// door_probe: a door that runs only the terminal layer, for the end-to-end
// tests. It fills the session record from its arguments, opens COM1 with the
// internal driver and answers each line the caller (or the sysop) types:
// "GOT:<line>", or the effect of one of its command words.
//
//   door_probe [--com N] [--baud N] [--local] [--status] [--minutes N]
//              [--name "FIRST LAST"] [--title T] [--node N] [--mono]
//              [--screen-off] [--no-stacking]
//
// Command words: COLOR (a few colour changes), CLS, GOTO, EOL, KEY (one key
// read), TEXT (a formatted write through DoorText), CHAT (the sysop chat, as
// F2 starts it), QUIT.
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "door/terminal/status_line.h"
#include "platform/console/console.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "platform/waiting/clock.h"

namespace {

using qb::door;

void ReadArguments() {
  door.caller.comPort = 1;
  door.caller.baudRate = 38400;
  door.config.statusLineOn = false;
  door.caller.minutesAllowed = 60;
  door.caller.userFirstName = "JOHN";
  door.caller.userLastName = "DOE";
  door.terminal.programTitle = "Door Probe";
  for (int i = 1; i <= platform::ParamCount(); ++i) {
    const std::string_view arg = platform::ParamStr(i);
    const std::string_view value = platform::ParamStr(i + 1);
    if (arg == "--com") {
      door.caller.comPort = static_cast<std::uint8_t>(qb::ReadNumber(value));
      ++i;
    } else if (arg == "--baud") {
      door.caller.baudRate = static_cast<std::uint32_t>(qb::ReadNumber(value));
      ++i;
    } else if (arg == "--minutes") {
      door.caller.minutesAllowed = static_cast<std::int16_t>(qb::ReadNumber(value));
      ++i;
    } else if (arg == "--node") {
      door.caller.nodeNumber = static_cast<std::uint8_t>(qb::ReadNumber(value));
      ++i;
    } else if (arg == "--title") {
      door.terminal.programTitle = value;
      ++i;
    } else if (arg == "--name") {
      const std::size_t blank = value.find(' ');
      door.caller.userFirstName = value.substr(0, blank);
      door.caller.userLastName = blank == std::string_view::npos ? "" : value.substr(blank + 1);
      ++i;
    } else if (arg == "--local") {
      door.caller.localMode = true;
    } else if (arg == "--status") {
      door.config.statusLineOn = true;
    } else if (arg == "--mono") {
      door.config.localColour = false;
    } else if (arg == "--screen-off") {
      door.config.localScreenOff = true;
    } else if (arg == "--no-stacking") {
      door.terminal.commandStacking = false;
    }
  }
}

void StartSession() {
  const platform::TimeOfDay now = platform::GetTime();
  door.terminal.sessionStart = {static_cast<std::uint16_t>(now.hour),
                                static_cast<std::uint16_t>(now.minute),
                                static_cast<std::uint16_t>(now.second)};
  door.terminal.savedTextMode = static_cast<std::uint16_t>(platform::console::TextMode());
  platform::AddExitStep(qb::DoorExitStep);
  qb::LocalSetFore(door.terminal.defaultFore);
  qb::LocalSetBack(door.terminal.defaultBack);
  platform::console::ClrScr();
  platform::console::Window(1, 1, 80, door.terminal.screenRows - 1);
  door.terminal.redrawStatus = true;
  qb::OpenDoorText();
  if (!door.caller.localMode) {
    qb::SelectInternal();
    qb::OpenSessionLink();
    if (!qb::LinkOpenSucceeded()) {
      platform::console::WriteLine("door_probe: COM" + std::to_string(door.caller.comPort) +
                                   " did not open");
      platform::Halt(1);
    }
  }
}

void ShowColours() {
  qb::DoorSetColor(15, 1);
  qb::DoorWrite("BRIGHT");
  qb::DoorSetColor(2, 0);
  qb::DoorWrite("GREEN");
  qb::DoorSetFore(28);
  qb::DoorWrite("BLINK");
  qb::DoorSetFore(7);
  qb::DoorWriteLine("PLAIN");
}

void Answer(const qb::Text<255>& line) {
  const std::string_view l = line;
  if (l == "QUIT") {
    qb::DoorWriteLine("BYE");
    platform::Halt(0);
  } else if (l == "COLOR") {
    ShowColours();
  } else if (l == "CLS") {
    qb::DoorClearScreen();
  } else if (l == "GOTO") {
    qb::DoorGotoXY(5, 12);
    qb::DoorWrite("HERE");
  } else if (l == "EOL") {
    qb::DoorClearToEol();
  } else if (l == "KEY") {
    qb::DoorWrite("PRESS:");
    const auto key = static_cast<unsigned char>(qb::DoorReadKey());
    qb::DoorWriteLine("KEY:" + qb::DecimalText(key));
  } else if (l == "TEXT") {
    qb::DoorText() << "N=" << 42 << "\r\n" << std::flush;
  } else if (l == "CHAT") {
    qb::SysopKey(2);
  } else {
    qb::DoorWriteLine("GOT:" + line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramArguments(argc, argv);
  platform::console::Init();
  qb::InitSerialLayer();
  qb::DetectMultitasker();
  ReadArguments();
  StartSession();
  qb::DoorWriteLine("READY");
  for (;;) {
    qb::DoorWrite("> ");
    qb::Text<255> line;
    qb::DoorReadLine(line);
    Answer(line);
  }
}
