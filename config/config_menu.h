// The configuration editor: install the bar into LORD, uninstall it, exit.
#pragma once

namespace qb {

// The editor's main loop on the local console; ends the program itself.
[[noreturn]] void ConfigMenu();
// The goodbye screen of the editor's exit; ends the program with exit code 0.
[[noreturn]] void ShowGoodbye();

}  // namespace qb
