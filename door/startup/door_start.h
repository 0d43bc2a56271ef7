// Door start-up: turns a freshly started program into a running door session.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// Reads the switches and the node control file at control_path, the drop file
// (or runs the local logon), opens the link, probes for RIP and reports the
// environment. Ends the program (exit code 0) on the start-up failures.
void DoorStart(std::string_view control_path);

}  // namespace qb
