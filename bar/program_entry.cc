// The run modes of QUORBAR. Only the first argument is examined here; the
// door's slash switches are read by the door start-up. A node argument is
// kept as typed, since it names the node's own files.
#include "bar/program_entry.h"

#include "bar/bar.h"
#include "bar/shell_words.h"
#include "chatfiles/lock_file.h"
#include "common/strings.h"
#include "config/con_write.h"
#include "config/config_menu.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"

namespace qb {
namespace {

constexpr std::string_view kConfigureLine = "    `2Please run `%QUORBAR CONFIG `2to configure.";

}  // namespace

void ShowConfigHint() {
  platform::console::TextBackground(0);
  platform::console::TextColor(7);
  platform::console::ClrScr();
  ConWriteLine("                 `%Quorvan's Bar");
  ConWriteLine("          `0-=-=-=-=-=-=-=-=-=-=-");
  platform::console::WriteLine();
  ConWriteLine(kConfigureLine);
  platform::console::WriteLine();
}

void ShowProblemScreen() {
  platform::console::WriteLine();
  ConWriteLine("      `%PROBLEM!!");
  ConWriteLine("     `0-=-=-=-=-=-");
  platform::console::WriteLine();
  ConWriteLine(kConfigureLine);
  platform::console::WriteLine();
}

void RemoveOutFile() {
  if (!bar.nodeInfoRead) return;
  const std::string name = bar.lordDirectory + "out." + DecimalText(bar.playerNumber);
  platform::TextFile file(name);
  file.Reset();
  if (platform::IoResult() != 0) return;
  file.Close();
  platform::CheckIo();
  platform::Erase(name);
  platform::CheckIo();
}

void RunProgram() {
  // A wait for a chat file's lock ends the session as a lost carrier does
  // when the caller hangs up or a hang-up or termination signal arrives.
  SetLockWaitCheck([] {
    DoorCheckCarrier();
    return true;
  });
  const std::string_view argument = platform::ParamStr(1);
  if (argument.empty()) {
    ShowConfigHint();
    platform::Halt(0);
  }
  if (UpCaseStr(argument) == "CONFIG") ConfigMenu();
  if (IsWholeNumber(argument)) {
    RunBar();
    RemoveOutFile();
    platform::Halt(0);
  }
  RunShellWord(argument);
  ShowProblemScreen();
  platform::Halt(0);
}

}  // namespace qb
