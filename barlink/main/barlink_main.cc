// barlink: the link between this board's bar and the bars of other boards.
// Run from LORD's directory, as a node is:
//   barlink [--config FILE]   link the board (FILE defaults to barlink.conf)
//   barlink --unlink          unlink it: remove the mark, the outbox and the
//                             list of remote players
//   barlink --mute X          mute a board ("id") or a player ("name@id"):
//   barlink --unmute X        the running link drops or hears them again
//                             within a second (mute_list.h)
//   barlink --version | --help
// Exit codes: 0 a clean stop or unlink, 1 a file the link cannot make or
// remove, 2 a configuration error, 3 another link runs for the board.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "barlink/link.h"
#include "barlink/link_config.h"
#include "barlink/link_files.h"
#include "barlink/list_file.h"
#include "barlink/log.h"
#include "barlink/mute_list.h"
#include "chatfiles/board_link.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/node_guard.h"
#include "common/error_text.h"
#include "platform/console/plain_output.h"
#include "platform/files/path_problem.h"
#include "platform/files/run_guard.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "platform/waiting/signals.h"
#include "version/program_version.h"

namespace {

constexpr int kFileError = 1;
constexpr int kConfigError = 2;
constexpr int kAlreadyRunning = 3;

constexpr std::string_view kHelp[] = {
    "Usage: barlink [--config FILE]  link this board's bar to the bars of other",
    "                                boards (FILE: barlink.conf in LORD's directory)",
    "       barlink --unlink         unlink the board: the nodes hand the link",
    "                                nothing more",
    "       barlink --mute X         drop everything of board X (its id) or of",
    "                                player X (name@id) from now on",
    "       barlink --unmute X       hear them again",
    "       barlink --version | --help",
    "Run it in LORD's directory, as the nodes' user, with their QUORBAR_DRIVE_<L>.",
    "Manual: man 8 barlink",
};

int Usage() {
  barlink::Log(
      "usage: barlink [--config FILE] | --unlink | --mute X | --unmute X (run it in LORD's "
      "directory)");
  return kConfigError;
}

// Edits the mute list of the board for --mute and --unmute; the running
// link reads it again within a second.
int EditMutes(std::string_view word, bool mute) {
  const std::optional<barlink::Mute> entry = barlink::ParseMute(word);
  if (!entry) {
    barlink::Log("not a board id or name@board id: " + qb::LinkFieldText(word, 64) +
                 " (a board id is 1 to 32 of a-z 0-9 _ -, a name 1 to 30 characters)");
    return kConfigError;
  }
  const std::string said = barlink::MuteText(*entry);
  bool changed = false;
  std::string error;
  const bool edited = barlink::EditListFile(
      qb::LinkFileName(barlink::kMuteListName),
      [&](std::vector<std::string>& lines) {
        if (mute && lines.size() >= barlink::kMaxListLines) return false;
        changed = mute ? barlink::AddMute(lines, word) : barlink::RemoveMute(lines, *entry);
        return changed;
      },
      error);
  if (!edited) {
    barlink::Log("cannot edit the mute list: " + error);
    return kFileError;
  }
  if (changed) {
    barlink::Log((mute ? "muted " : "unmuted ") + said);
  } else if (mute) {
    barlink::Log(said + " is muted already (or the mute list is full)");
  } else {
    barlink::Log(said + " was not muted");
  }
  return 0;
}

// An end through the exit chain (a run-time error in the bar's file code)
// is logged, so the sysop's service log says why the link went.
void LogUnplannedEnd() {
  if (!platform::ErrorAddr()) return;
  std::string line = "stopped by run-time error " + std::to_string(platform::ExitCode());
  if (!platform::ErrorFile().empty()) {
    line += " (" + platform::ErrorFile() + ")";
    // The drive setting to make, when the file's drive is what failed.
    if (const std::string drive = platform::DriveProblem(platform::ErrorFile()); !drive.empty()) {
      line += ": " + drive;
    }
  }
  barlink::Log(line);
}

// One link per board: a second one would take the first one's session at
// the broker, and the two would knock each other off about once a second.
// False (logged) when another link runs; a guard that cannot be made (a
// data directory the link cannot write) is logged and the link goes on,
// as a node does.
bool GuardLink() {
  const std::string guard = qb::LinkGuardName();
  int error = 0;
  switch (platform::HoldRunGuard(guard, &error)) {
    case platform::RunGuard::kHeld:
    case platform::RunGuard::kTakenOver:
      platform::AddExitStep(platform::ReleaseRunGuard);
      return true;
    case platform::RunGuard::kInUse:
      break;
    case platform::RunGuard::kFailed:
      barlink::Log("cannot take the link's guard " + guard + ": " + qb::ErrorReason(error) +
                   "; a second link of this board would not be stopped");
      return true;
  }
  const long holder = platform::RunGuardHolderId(guard);
  barlink::Log("another barlink" +
               (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
               " links this board already (" + guard + "); this one ends");
  return false;
}

int RunLink(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    platform::WriteOutputLine(qb::VersionLine("barlink"));
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    for (const std::string_view line : kHelp) platform::WriteOutputLine(line);
    return 0;
  }
  const std::string_view first = argc > 1 ? argv[1] : "";
  const bool mute = first == "--mute";
  const bool edit_mutes = mute || first == "--unmute";
  if (edit_mutes && argc != 3) return Usage();
  std::string config_file = "barlink.conf";
  bool unlink = false;
  for (int i = edit_mutes ? argc : 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--config" && i + 1 < argc) {
      config_file = argv[++i];
    } else if (argument == "--unlink") {
      unlink = true;
    } else {
      return Usage();
    }
  }
  std::string error;
  if (!barlink::ReadDataDirectory(error)) {
    barlink::Log(error);
    return kConfigError;
  }
  if (edit_mutes) return EditMutes(argv[2], mute);
  if (unlink) {
    if (!barlink::Unlink(error)) {
      barlink::Log("cannot unlink the board: " + error);
      return kFileError;
    }
    barlink::Log("unlinked: the nodes hand no more lines to a link");
    return 0;
  }

  const barlink::ConfigResult parsed = barlink::ReadLinkConfigFile(config_file);
  if (!parsed.config) {
    barlink::Log(parsed.error);
    return kConfigError;
  }
  const barlink::LinkConfig& config = *parsed.config;
  std::string password;
  if (!config.passwordFile.empty() &&
      !barlink::ReadPasswordFile(config.passwordFile, password, error)) {
    barlink::Log(error);
    return kConfigError;
  }

  // The mark first: a chat directory that cannot be written is named by its
  // failure, with what to do.
  if (!barlink::CreateMark(error)) {
    barlink::Log("cannot mark the board as linked: " + error);
    return kFileError;
  }
  if (!GuardLink()) return kAlreadyRunning;
  // A line held for a frozen node is dropped at the age a board drops one.
  qb::SetHeldLineMaxAge(config.maxAgeSeconds);
  platform::InstallStopSignals();
  // No wait for a chat file's lock outlasts a stop: the link answers it at
  // once, whatever a node keeps locked.
  qb::SetLockWaitCheck([] { return !platform::StopRequested(); });
  barlink::Link link(config, password);
  return link.Run();
}

}  // namespace

// Every end goes through the exit chain, which also removes the outbox's
// bell.
int main(int argc, char** argv) {
  platform::SetProgramArguments(argc, argv);
  // The counts of repeated log lines are told last, after the end's reason.
  platform::AddExitStep(barlink::FlushAllLogCounts);
  platform::AddExitStep(LogUnplannedEnd);
  platform::Halt(RunLink(argc, argv));
}
