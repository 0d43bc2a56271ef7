// What the exit chain takes from the host system: the address the program
// was loaded at (a run-time error's address counts from it) and the end of
// the process, at once, with its exit code.
#pragma once

#include <cstdint>

namespace platform::host_process {

std::uintptr_t LoadBase();

// Ends the process now with the code (0 to 255): no destructor and no
// handler of the language runtime runs.
[[noreturn]] void End(int code);

}  // namespace platform::host_process
