// The configuration editor: install the bar into LORD, uninstall it, exit.
#pragma once

namespace qb {

// The editor's main loop on the local console; ends the program itself.
[[noreturn]] void ConfigMenu();

}  // namespace qb
