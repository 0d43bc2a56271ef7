#include "bar/who_command.h"

#include <array>

#include "bar/bar.h"
#include "bar/chat_check.h"
#include "bar/code_write.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/remote_roster.h"
#include "common/error_text.h"
#include "common/strings.h"
#include "platform/console/plain_output.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/file_entries.h"
#include "platform/files/host_path.h"
#include "platform/files/io_result.h"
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

constexpr std::string_view kPlayerFile = "PLAYER.DAT";

// What keeps WHO from reading the bar, each with its exit code (the DOS code
// of the failure, which a run-time error would have ended with) and what the
// sysop does about it. The line on standard error is "QUORBAR WHO: ", the
// directory, ": ", the what (with the lock and the system's reason, where
// there is one), "; " and the fix.
enum class WhoProblem { kNoDirectory, kNotEntered, kNotLords, kLocksRefused };
struct WhoProblemText {
  WhoProblem problem;
  int exitCode;
  std::string_view what;
  std::string_view fix;
};
constexpr std::string_view kRunAsTheNodes = "run WHO as the user and group the nodes run as";
constexpr auto kWhoProblems = std::to_array<WhoProblemText>({
    {WhoProblem::kNoDirectory, platform::kPathNotFound, "no such directory",
     "give the path of LORD's directory, where PLAYER.DAT is"},
    {WhoProblem::kNotEntered, platform::kAccessDenied, "this user may not enter it",
     kRunAsTheNodes},
    {WhoProblem::kNotLords, platform::kFileNotFound, "not LORD's directory (it has no PLAYER.DAT)",
     "give the path of LORD's directory, or run WHO there"},
    {WhoProblem::kLocksRefused, platform::kAccessDenied,
     "this user may not make the nodes' lock files there", kRunAsTheNodes},
});

// The directory as the sysop named it, or the current one as the host
// spells it.
std::string DirectoryShown(std::string_view given) {
  if (!given.empty()) return std::string(given);
  const std::string host = platform::ResolveExisting(platform::CurrentDosDirectory()).host;
  return host.empty() ? std::string(".") : host;
}

[[noreturn]] void FailWho(WhoProblem problem, std::string_view directory,
                          std::string_view detail = {}) {
  for (const WhoProblemText& text : kWhoProblems) {
    if (text.problem != problem) continue;
    std::string line = "QUORBAR WHO: " + DirectoryShown(directory) + ": " + std::string(text.what);
    if (!detail.empty()) line += ", " + std::string(detail);
    platform::WriteErrorLine(line + "; " + std::string(text.fix) + ".");
    platform::Halt(text.exitCode);
  }
  platform::Halt(platform::kAccessDenied);
}

// LORD's directory, which WHO may read under the nodes' locks: a take of
// PLAYER.DAT's lock, given back at once, shows before anything is read
// whether this user may make the lock files there (the locations' locks lie
// beside it), however many players are in the bar.
void CheckLordsDirectory(std::string_view directory) {
  if (!directory.empty()) {
    if (const int code = platform::ChangeWorkingDirectory(directory)) {
      FailWho(code == platform::kAccessDenied ? WhoProblem::kNotEntered : WhoProblem::kNoDirectory,
              directory);
    }
  }
  if (!platform::FindEntry(kPlayerFile)) FailWho(WhoProblem::kNotLords, directory);
  if (!LockFile(kPlayerFile)) {
    const int code = platform::IoResult();
    FailWho(WhoProblem::kLocksRefused, directory, LockName(kPlayerFile) + ": " + ErrorReason(code));
  }
  UnlockFile(kPlayerFile);
  platform::IoResult();  // a lock that could not be removed is the stale rule's
}

}  // namespace

std::string WhoLine(const BarPlayer& player) {
  return std::string(StripCodes(player.name).view()) + " (node " + DecimalText(player.node) + ")";
}

void RunWho() {
  platform::TakeStandardStreams();
  platform::ReportErrorsOnStandardError();
  platform::AddExitStep(WhoExitStep);
  CheckLordsDirectory(platform::ParamStr(2));
  // The data directory, which QUORBAR.dat names, holds the nodes' guards
  // (a node whose session died lists nobody) and, while the board is
  // linked, the link's list of the other boards' players.
  const bool configured = ReadBarDataDirectory();
  const std::vector<BarPlayer> players = CheckChat(PlayersInBar());
  std::vector<RemotePlayer> remote;
  if (configured) remote = CheckChat(RemotePlayersInBar());
  for (const BarPlayer& player : players) platform::WriteOutputLine(WhoLine(player));
  for (const RemotePlayer& player : remote) platform::WriteOutputLine(RemoteName(player));
  platform::Halt(0);
}

}  // namespace qb
