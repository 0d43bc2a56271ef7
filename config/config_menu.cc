// The configuration editor's menu: install, uninstall or exit, chosen by one
// key. Installation and uninstallation each read LORD's list afresh, so the
// menu carries nothing from one choice to the next.
#include "config/config_menu.h"

#include "config/con_prompts.h"
#include "config/con_write.h"
#include "config/install_module.h"
#include "config/uninstall_module.h"
#include "platform/console/console.h"
#include "platform/files/ascii.h"
#include "platform/files/dos_path.h"
#include "platform/process/exit_chain.h"

namespace qb {

namespace {

// The menu's choice: I, U or E in either case, echoed as its capital.
char ReadChoice() {
  for (;;) {
    char key = platform::console::ReadKey();
    if (key == 0) {
      platform::console::ReadKey();  // an extended key chooses nothing
      continue;
    }
    key = platform::UpperAscii(key);
    if (key == 'I' || key == 'U' || key == 'E') {
      platform::console::WriteLine(std::string_view(&key, 1));
      return key;
    }
  }
}

// The editor writes the module's own directory into LORD's list and its
// configuration file, so it must lie on a drive: a directory that none holds
// would be written as a path that names nothing. Said before anything is
// written, with the setting that puts it on a drive.
void RequireModuleDirectoryOnADrive() {
  const std::optional<platform::OffDriveDirectory> off = platform::WorkingDirectoryOnNoDrive();
  if (!off) return;
  const std::string letter = off->free_letter != 0 ? std::string(1, off->free_letter) : "<L>";
  namespace con = platform::console;
  con::WriteLine("The current directory lies on no drive (C: is " + platform::DriveRoot('C') +
                 "):");
  con::WriteLine("  " + off->host);
  con::WriteLine("Map a drive to it or to a directory above it, for example");
  con::WriteLine("  QUORBAR_DRIVE_" + letter + "=" + off->host);
  con::WriteLine("and start QUORBAR CONFIG again.");
  platform::Halt(3);
}

}  // namespace

void ConfigMenu() {
  RequireModuleDirectoryOnADrive();
  for (;;) {
    ConHeading("Quorvan's Bar Configuration Editor");
    ConWriteLine("                                 `0(`%I`0)`2nstall Quorvan's Bar");
    ConWriteLine("                                 `0(`%U`0)`2ninstall Quorvan's Bar");
    ConWriteLine("                                 `0(`%E`0)`2xit");
    platform::console::WriteLine();
    platform::console::GotoXY(34, 10);
    ConWrite("`2Your Choice`0:`% ");
    switch (ReadChoice()) {
      case 'I':
        InstallModule();
        break;
      case 'U':
        UninstallModule();
        break;
      default:
        ShowGoodbye();
    }
  }
}

void ShowGoodbye() {
  ConHeading("Thank you for using Quorvan's Bar");
  platform::Halt(0);
}

}  // namespace qb
