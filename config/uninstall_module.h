// Uninstalling the bar from LORD: its entry out of LORD's 3RDPARTY.DAT and
// both copies of QUORBAR.dat deleted. LORD's directory is found through the
// copy of QUORBAR.dat in the module directory (the current directory).
#pragma once

namespace qb {

// One uninstallation dialogue on the local console. Returns to the menu,
// except when the list holds no entry of the bar: then it ends the program
// with exit code 0. Without QUORBAR.dat in the module directory it asks for
// LORD's directory and removes this module's entry there, if it has one.
// File failures are run-time errors.
void UninstallModule();

}  // namespace qb
