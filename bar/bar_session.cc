// RunBar: start-up, the entry display, the command loop with its five
// commands, and the leaving sequence. While the player types nothing the
// loop shows what other nodes post; it sleeps until a key, a caller byte or
// the doorbell of its message file wakes it, and about once a second runs
// the guards a wait for a key runs (carrier, status row with the time limit),
// so an idle caller who hangs up or runs out of time frees the node.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bar/bar.h"
#include "bar/chat_check.h"
#include "bar/code_write.h"
#include "bar/data_directory.h"
#include "bar/error_log.h"
#include "bar/link_outbox.h"
#include "bar/node_guard.h"
#include "bar/post.h"
#include "bar/program_entry.h"
#include "bar/receive.h"
#include "bar/whisper.h"
#include "chatfiles/bar_roster.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/presence.h"
#include "chatfiles/remote_roster.h"
#include "chatfiles/shown_name.h"
#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/startup/door_start.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "door/terminal/status_line.h"
#include "platform/console/console.h"
#include "platform/files/dos_path.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
#include "platform/process/exit_chain.h"
#include "platform/process/program_arguments.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"

namespace qb {

BarSession bar;

namespace {

constexpr std::size_t kNodeInfoLines = 14;
constexpr std::size_t kNodeInfoWidth = 50;

// The bar's colours, as PC colour numbers.
struct ColourPair {
  std::uint8_t fore;
  std::uint8_t back;
};
struct BarColours {
  ColourPair entry;   // the screen the entry display clears
  ColourPair typing;  // the echo of the typed line
  ColourPair status;  // the status row
};
constexpr BarColours kBarColours{.entry = {7, 0}, .typing = {15, 0}, .status = {14, 1}};

// The LORD directory is the current one; the node's control file lies in it.
// A root directory already ends in a backslash.
void FormDirectories() {
  bar.lordDirectory = WithTrailingBackslash(platform::CurrentDosDirectory());
  bar.nodeControlPath = bar.lordDirectory + "NODE" + bar.nodeArgument + ".DAT";
}

void ShowEntry() {
  DoorSetColor(kBarColours.entry.fore, kBarColours.entry.back);
  DoorClearScreen();
  CodeWriteLine("`%       Quorvan's Bar `0-`% Halverine");
  CodeWriteLine("`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  DoorNewLine();
  CodeWriteLine("  `2When you enter the bar, you see the following");
  CodeWriteLine("  `2people:");
  DoorNewLine();
  ListPeople();
  PostNotice(BarNotice::kEntered);
  bar.inBar = true;
  DoorNewLine();
  CodeWriteLine(" `2Type `%%HELP `2 for assistance.`0");
  for (int i = 0; i < 39; ++i) DoorWrite("-=");
  DoorWriteLine("-");
  DoorNewLine();
}

void ShowHelp() {
  DoorNewLine();
  CodeWriteLine("    `%Help with chat commands");
  CodeWriteLine("  `0-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  DoorNewLine();
  constexpr std::array<std::string_view, 4> kEntries{
      "       `%%QUIT `0-  `2Leave Quorvan's Bar",
      "       `%%LIST `0-  `2Show other players in the bar",
      "       `%%ACT  `0-  `2Perform an action",
      "       `%%WHIS `0-  `2Whisper something",
  };
  for (std::string_view entry : kEntries) {
    CodeWriteLine(entry);
    DoorNewLine();
  }
}

void ShowPeopleInBar() {
  DoorNewLine();
  CodeWriteLine("   `%People in the Bar");
  CodeWriteLine("  `0-=-=-=-=-=-=-=-=-=-");
  ListPeople();
  CodeWriteLine("  `0-=-=-=-=-=-=-=-=-=-");
  DoorNewLine();
}

void LeaveBar() {
  DoorNewLine();
  CodeWriteLine("`2You wave good bye to your friends as you leave the bar.");
  CodeWriteLine("`%\"`0Come back soon,`%\"`2 Quorvin says as you leave.");
  DoorNewLine();
  RescanIfSignalled();
  // Posted once: a hang-up during this post ends the session without a
  // second one from the exit chain.
  bar.inBar = false;
  PostNotice(BarNotice::kLeft);
  // The node's own copy of the departure goes with its message file, unseen.
  // A node that posts to no file of its own (node 150, a node argument with
  // a leading zero) has none: that is no failure, which would stay pending
  // and keep the location file from being removed.
  const std::string own = MessageFileName(bar.nodeArgument);
  if (!LockFile(own)) platform::CheckIo();
  DeleteIfExists(own);
  UnlockFile(own);
  BarMorePrompt();
}

// The exit step of a session that ends while its player is in the bar
// without %QUIT: by a hang-up, the time used up, the sysop's eject (exit
// code 0) or his break key (255). It runs after the door's step has closed
// the caller's link, so nothing more goes to the caller. As %QUIT does, it
// posts the departure and removes the node's own message file, whose lines
// were this caller's. A run-time error posts nothing: the failure may be
// the chat files' own, and its entry in the error log comes first.
void DepartAtEnd() {
  if (!bar.inBar || platform::ErrorAddr()) return;
  bar.inBar = false;
  PostDeparture();
  RemoveOwnMessagesAtEnd();
}

// The end of the held lines (chatfiles/held_lines.h): what could not be delivered is
// told on the local console and in the error log.
void DeliverHeldLinesOfTheSession() {
  const std::vector<UndeliveredLines> lost =
      DeliverHeldLinesAtEnd(MessageFileName(bar.nodeArgument));
  if (!lost.empty()) LogUndeliveredLines(lost);
}

// The bar's guard in the door's waits for a key: lines held for a node
// whose lock was kept are tried again while the player types.
int HeldLinesGuard() {
  if (!LinesHeld()) return -1;
  CheckChat(RetryHeldLines());
  return LinesHeld() ? kHeldRetryMs : -1;
}

// What a wait for a key watches, for the idle bar: the carrier on every wake
// (a hang-up wakes the wait), the status row with the time limit at each
// second of the time of day. An idle node sleeps until then unless a key, a
// caller byte or its message file's doorbell wakes it.
void IdleGuards(std::int64_t& next_status) {
  DoorCheckCarrier();
  if (platform::MonotonicMs() >= next_status) {
    next_status = platform::NextSecondMs();
    if (door.config.statusLineOn) RefreshStatusLine();
  }
}

// Shows what other nodes post until a key waits; the key is left for the
// line that follows.
void ReceiveUntilKey() {
  static bool watching = false;
  if (!watching) {
    watching = true;
    // Only the node's own message file wakes it: the posts to other nodes
    // and everybody's lock files leave it asleep.
    platform::WatchFile(MessageFileName(bar.nodeArgument));
  }
  // What came while the player typed.
  platform::TakeWatchedFileChange();
  ReceiveLines();
  std::int64_t next_status = platform::NextSecondMs();
  for (;;) {
    // News may also come while lines go out (their waits for the link take
    // the rings): it is looked at before the node sleeps again.
    if (platform::TakeWatchedFileChange()) ReceiveLines(LinesLookedFor::kFound);
    if (DoorKeyPressed()) return;
    std::int64_t until = next_status - platform::MonotonicMs();
    if (LinesHeld()) until = std::min<std::int64_t>(until, kHeldRetryMs);
    platform::IdleWait(static_cast<int>(std::max<std::int64_t>(until, 0)));
    IdleGuards(next_status);
    if (LinesHeld()) CheckChat(RetryHeldLines());
  }
}

// A command word's position in the typed line, letter case aside (0: not
// there).
std::size_t FindWord(std::string_view word) { return Text<>(UpCaseStr(bar.typedLine)).Pos(word); }

void Quit() {
  bar.handled = true;
  LeaveBar();
}

void Act() {
  bar.handled = true;
  // The word and the character after it, normally a blank.
  bar.typedLine.Delete(FindWord("%ACT"), 5);
  PostLine(bar.typedLine, true);
}

void List() {
  bar.handled = true;
  ShowPeopleInBar();
}

void Help() {
  DoorClearScreen();
  bar.handled = true;
  ShowHelp();
  BarMorePrompt();
}

// Whisper sets bar.handled itself, whether or not it finds the person.
struct Command {
  std::string_view word;
  void (*run)();
  bool leaves;  // the session ends after it, whatever else the line names
};

// Each word is looked for anywhere in the line, in this order; the others
// than %QUIT do not exclude each other.
constexpr std::array<Command, 5> kCommands{{
    {"%QUIT", Quit, true},
    {"%WHIS", Whisper, false},
    {"%ACT", Act, false},
    {"%LIST", List, false},
    {"%HELP", Help, false},
}};

// Runs the commands the typed line names, each setting bar.handled; true
// when one of them ended the session.
bool RunCommands() {
  for (const Command& command : kCommands) {
    if (FindWord(command.word) == 0) continue;
    command.run();
    if (command.leaves) return true;
  }
  return false;
}

}  // namespace

bool ReadBarDataDirectory() {
  switch (ReadDataDirectory()) {
    case DataDirectoryRead::kRead:
    case DataDirectoryRead::kReadFailed:  // pending: the session's next check raises it
      return true;
    case DataDirectoryRead::kLockFailed:
      // Answered here instead of staying pending: the configuration is
      // unread, as when the file cannot be opened.
      platform::IoResult();
      return false;
    case DataDirectoryRead::kNoFile:
    case DataDirectoryRead::kControlByte:
      return false;
  }
  return false;
}

void ReadConfiguration() {
  if (ReadBarDataDirectory()) return;
  RefuseDataDirectoryControlByte();
  platform::console::ClrScr();
  ShowProblemScreen();
  platform::Halt(0);
}

void ReadNodeInfo() {
  // Spelled as LORD writes it: on a network file system a case-blind search
  // may not see a file another machine has just written.
  platform::TextFile info(bar.lordDirectory + InfoFileName(bar.nodeArgument));
  info.Reset();  // a failure shows at the first read
  std::string line;
  for (std::size_t i = 1; i <= kNodeInfoLines; ++i) {
    info.ReadLine(line, kNodeInfoWidth);
    platform::CheckIo();
    if (i == 1) {
      bar.playerNumber = static_cast<std::uint8_t>(ReadNumber(line));
      bar.nodeInfoRead = true;
    } else if (i == 6) {
      door.caller.userFirstName = StripCodes(line);
      door.caller.userLastName = "";
    } else if (i == kNodeInfoLines) {
      bar.cleanMode = line == "CLEAN MODE ON";
    }
  }
  info.Close();
  platform::CheckIo();
}

void ListPeople() {
  for (const BarPlayer& player : CheckChat(PlayersInBar())) {
    // The player's own record stays out, whatever codes his name carries.
    if (bar.nodeInfoRead && player.record == bar.playerNumber) continue;
    CodeWriteLine(std::string(11, ' ') + ShownName(player.name));
  }
  // While the board is linked, the players of other boards follow.
  for (const RemotePlayer& player : CheckChat(RemotePlayersInBar())) {
    CodeWriteLine(std::string(11, ' ') + RemoteName(player));
  }
}

void BarMorePrompt() {
  // The caller's cursor, as what he was sent left it: with the local screen
  // off the console's own cursor is not kept.
  const int column = DoorWhereX();
  const int row = DoorWhereY();
  CodeWrite("`2<MORE>");
  DoorReadKey();
  DoorGotoXY(column, row);
  DoorClearToEol();
}

void RunBar() {
  platform::AddExitStep(BarExitStep);
  bar.nodeArgument = platform::ParamStr(1);
  ReadConfiguration();
  WatchLinkFiles();
  WarnIfDataDirectoryOpen();
  WarnIfDataDirectoryUnended();
  FormDirectories();
  GuardNode();
  // Runs after the departure, which may add to what is held.
  platform::AddExitStep(DeliverHeldLinesOfTheSession);
  platform::AddExitStep(DepartAtEnd);
  SetKeyWaitGuard(HeldLinesGuard);
  DoorStart(bar.nodeControlPath);
  ReadNodeInfo();

  ScanPresence(1);
  CheckChat(SignalPresentNodes());
  door.terminal.programTitle = "Quorvan's Bar v 1.1";
  door.config.statusFore = kBarColours.status.fore;
  door.config.statusBack = kBarColours.status.back;
  door.config.statusLineOn = true;

  ShowEntry();
  for (;;) {
    bar.handled = false;
    while (DoorKeyPressed()) DoorReadKey();
    ReceiveUntilKey();
    DoorSetColor(kBarColours.typing.fore, kBarColours.typing.back);
    DoorReadLine(bar.typedLine, TypedLineFits);

    if (RunCommands()) return;
    if (!bar.handled) PostLine(bar.typedLine, false);
  }
}

}  // namespace qb
