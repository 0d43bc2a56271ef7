// What the exit chain and the program's arguments take from the host
// system: the address the program was loaded at (a run-time error's
// address counts from it), the end of the process, at once, with its exit
// code, and the arguments as the program was started with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::host_process {

std::uintptr_t LoadBase();

// Ends the process now with the code (0 to 255): no destructor and no
// handler of the language runtime runs.
[[noreturn]] void End(int code);

// The program's arguments, argument 0 the program, as the PC's characters
// (code page 437) where the system keeps them in another form; a list the
// caller made itself (not the process's own argv) is taken as it is.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace platform::host_process
