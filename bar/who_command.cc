#include "bar/who_command.h"

#include "bar/code_write.h"
#include "common/strings.h"
#include "platform/console/plain_output.h"
#include "platform/files/dos_path.h"
#include "platform/files/lock_files.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"

namespace qb {

std::string WhoLine(const BarPlayer& player) {
  return std::string(StripCodes(player.name).view()) + " (node " + DecimalText(player.node) + ")";
}

void RunWho() {
  platform::ReportErrorsOnStandardError();
  platform::AddExitStep(platform::ReleaseHeldLockFiles);
  const std::string_view directory = platform::ParamStr(2);
  if (!directory.empty()) {
    if (const int code = platform::ChangeWorkingDirectory(directory)) {
      platform::RunErrorAt(code, __builtin_return_address(0), directory);
    }
  }
  for (const BarPlayer& player : PlayersInBar()) platform::WriteOutputLine(WhoLine(player));
  platform::Halt(0);
}

}  // namespace qb
