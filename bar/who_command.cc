#include "bar/who_command.h"

#include "bar/bar.h"
#include "bar/code_write.h"
#include "bar/remote_roster.h"
#include "common/strings.h"
#include "platform/console/plain_output.h"
#include "platform/files/dos_path.h"
#include "platform/files/lock_files.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "platform/waiting/signals.h"

namespace qb {
namespace {

constexpr int kStoppedExitCode = 1;

// WHO leaves nothing behind, not even a lock it held when it ended. A stop
// signal ends a wait for a lock as a hang-up ends a node's, with exit code 0
// and nothing printed, which a script would read as an empty bar: WHO so
// stopped ends with 1.
void WhoExitStep() {
  platform::ReleaseHeldLockFiles();
  if (platform::ExitCode() == 0 && platform::HangupReceived()) platform::Halt(kStoppedExitCode);
}

}  // namespace

std::string WhoLine(const BarPlayer& player) {
  return std::string(StripCodes(player.name).view()) + " (node " + DecimalText(player.node) + ")";
}

void RunWho() {
  platform::TakeStandardStreams();
  platform::ReportErrorsOnStandardError();
  platform::AddExitStep(WhoExitStep);
  const std::string_view directory = platform::ParamStr(2);
  if (!directory.empty()) {
    if (const int code = platform::ChangeWorkingDirectory(directory)) {
      platform::RunErrorAt(code, __builtin_return_address(0), directory);
    }
  }
  // The data directory, which QUORBAR.dat names, holds the nodes' guards
  // (a node whose session died lists nobody) and, while the board is
  // linked, the link's list of the other boards' players.
  const bool configured = ReadDataDirectory();
  const std::vector<BarPlayer> players = PlayersInBar();
  std::vector<RemotePlayer> remote;
  if (configured) remote = RemotePlayersInBar();
  for (const BarPlayer& player : players) platform::WriteOutputLine(WhoLine(player));
  for (const RemotePlayer& player : remote) platform::WriteOutputLine(RemoteName(player));
  platform::Halt(0);
}

}  // namespace qb
