// The configuration editor's menu: install, uninstall or exit, chosen by one
// key. Installation and uninstallation each read LORD's list afresh, so the
// menu carries nothing from one choice to the next.
#include "config/config_menu.h"

#include "config/con_prompts.h"
#include "config/con_write.h"
#include "config/install_module.h"
#include "config/uninstall_module.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/exit_chain.h"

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

}  // namespace

void ConfigMenu() {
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
