#include "platform/process/host_process.h"

#include <unistd.h>

// The start of the program's image, which the linker defines.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier): the linker names it

namespace platform::host_process {

std::uintptr_t LoadBase() { return reinterpret_cast<std::uintptr_t>(&__executable_start); }

void End(int code) { ::_exit(code); }

// The bytes as they came: the system passes no character set.
std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  return arguments;
}

}  // namespace platform::host_process
