// Installing the bar into LORD: its entry at the top of LORD's 3RDPARTY.DAT,
// the two copies of QUORBAR.dat, the RAM-drive directory and the announcement
// in LORD's daily news.
#pragma once

#include <string>

namespace qb {

// One installation dialogue on the local console; returns to the menu. File
// failures other than a missing 3RDPARTY.DAT are run-time errors.
void InstallModule();

// The directory that holds the program (the current directory), ending in
// one backslash.
std::string ModuleDirectory();

}  // namespace qb
