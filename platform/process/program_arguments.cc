// The program's arguments, kept once at start as the runtime's ParamCount and
// ParamStr give them: argument 0 is the program, 1 the first argument.
#include "platform/process/program_arguments.h"

#include <string>
#include <vector>

#include "platform/process/host_process.h"

namespace platform {
namespace {
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void SetProgramArguments(int argc, char** argv) {
  Arguments() = host_process::Arguments(argc, argv);
}

int ParamCount() {
  auto count = static_cast<int>(Arguments().size());
  return count > 0 ? count - 1 : 0;
}

std::string_view ParamStr(int index) {
  const std::vector<std::string>& arguments = Arguments();
  if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) return {};
  return arguments[static_cast<std::size_t>(index)];
}

}  // namespace platform
