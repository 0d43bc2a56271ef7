// Door output: every text, cursor move and colour change goes to the caller
// as ANSI over the link (unless the session is local) and to the local
// console directly, so the sysop sees what the caller sees. The caller's
// share is collected and pushed to the link at line ends and at every wait
// (the link's wait step), the carrier checked once per push. With the local
// screen off the console only keeps its cursor in step and shows a notice
// after a clear. The console itself never interprets escape sequences.
// The caller's screen is followed in a model of its own, fed with what each
// operation sends, so his cursor is known without the local console.
#include "door/terminal/door_output.h"

#include <string>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/terminal/link.h"
#include "platform/console/console.h"
#include "platform/console/screen_model.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/signals.h"

namespace qb {

namespace {

namespace con = platform::console;

LocalColours localMirror;

constexpr std::string_view kCarrierDropped = "Carrier Dropped, returning to BBS.";
constexpr std::string_view kScreenOffNotice = "Local screen mode turned off.";
constexpr int kTitleRow = 10, kNoticeRow = 12, kNoticeColumn = 26;
// Collected caller output is pushed at this size even without a line end.
constexpr std::size_t kPushAtBytes = 2048;

// The caller's screen as the door drew it, kept for its cursor, in the text
// window the local console has, so that a position noted here is the one a
// node with its local screen on notes on its console.
platform::ScreenModel NewCallerScreen() {
  platform::ScreenModel screen;
  screen.SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows - 1);
  return screen;
}
platform::ScreenModel callerScreen = NewCallerScreen();

// With the local screen off: the cursor moves right by what would have been
// written, and stays put when that would leave the text window.
void SkipLocalColumns(std::size_t count) {
  const platform::ScreenModel& screen = con::Screen();
  const int width = screen.WindowRight() - screen.WindowLeft() + 1;
  const auto column = static_cast<std::size_t>(con::WhereX()) + count;
  if (column <= static_cast<std::size_t>(width))
    con::GotoXY(static_cast<int>(column), con::WhereY());
}

}  // namespace

LocalColours& LocalColourMirror() { return localMirror; }

int DoorWhereX() { return callerScreen.WhereX(); }
int DoorWhereY() { return callerScreen.WhereY(); }

void LocalSetFore(int fore) {
  if (door.config.localColour) con::TextColor(fore);
  localMirror.fore = fore;
}

void LocalSetBack(int back) {
  if (door.config.localColour) con::TextBackground(back);
  localMirror.back = back;
}

void CarrierLostExit() {
  con::WriteLine();
  con::WriteLine(kCarrierDropped);
  platform::Halt(0);
}

bool DoorCarrierLost() {
  if (!door.caller.localMode && door.terminal.sessionLinkOpen) return !LinkCarrier();
  return platform::HangupReceived();
}

void DoorCheckCarrier() {
  // A session already ending (its exit steps posting the departure) has no
  // end left to start: its waits go on without the caller.
  if (platform::Ending()) return;
  if (DoorCarrierLost()) CarrierLostExit();
}

void PushCallerOutput() {
  if (LinkPending() == 0) return;
  // The write itself finds a hung-up line, so the carrier is asked after it
  // (where the write's answer serves), not before it.
  LinkPush();
  if (!LinkCarrier()) CarrierLostExit();
}

void RemoteSend(std::string_view text) {
  LinkWrite(text);
  if (text.find('\n') != std::string_view::npos || LinkPending() >= kPushAtBytes)
    PushCallerOutput();
}

void DoorWrite(std::string_view text) {
  callerScreen.Write(text);
  if (!door.caller.localMode) RemoteSend(text);
  if (door.config.localScreenOff) {
    SkipLocalColumns(text.size());
  } else {
    con::Write(text);
  }
}

void DoorWriteLine(std::string_view text) {
  callerScreen.Write(text);
  callerScreen.Write("\r\n");
  if (!door.caller.localMode) {
    std::string line(text);
    line += "\r\n";
    RemoteSend(line);
  }
  if (door.config.localScreenOff) {
    SkipLocalColumns(text.size());
    con::WriteLine();
  } else {
    con::WriteLine(text);
  }
}

void DoorClearScreen() {
  // Clear, then home: terminals of the xterm family leave the cursor where
  // it was on a clear alone.
  callerScreen.ClearWindow();
  if (!door.caller.localMode) RemoteSend("\x1b[2J\x1b[H");
  if (door.config.localScreenOff) {
    LocalSetFore(door.config.statusFore);
    LocalSetBack(door.config.statusBack);
  }
  con::ClrScr();
  if (door.config.localScreenOff) {
    const std::string_view title = door.terminal.programTitle;
    con::GotoXY(static_cast<int>((80 - title.size()) / 2), kTitleRow);
    con::Write(title);
    con::GotoXY(kNoticeColumn, kNoticeRow);
    con::Write(kScreenOffNotice);
    con::GotoXY(1, 1);
  }
}

void DoorClearToEol() {
  callerScreen.ClearToEol();
  if (!door.caller.localMode) RemoteSend("\x1b[K");
  // With the local screen off the console shows the notice alone.
  if (!door.config.localScreenOff) con::ClrEol();
}

void DoorGotoXY(int x, int y) {
  callerScreen.GotoXY(x, y);
  con::GotoXY(x, y);
  if (!door.caller.localMode) RemoteSend("\x1b[" + DecimalText(y) + ";" + DecimalText(x) + "f");
}

void DoorSetFore(int fore) {
  if (fore < 0 || fore > 31 || fore == door.terminal.curFore) return;
  if (!door.config.localScreenOff) LocalSetFore(fore);
  if (!door.caller.localMode)
    RemoteSend(SgrForFore(fore, door.terminal.curFore, door.terminal.curBack));
  door.terminal.curFore = static_cast<std::uint8_t>(fore);
}

void DoorSetBack(int back) {
  if (back < 0 || back > 7 || back == door.terminal.curBack) return;
  if (!door.config.localScreenOff) LocalSetBack(back);
  const int was = door.terminal.curBack;
  door.terminal.curBack = static_cast<std::uint8_t>(back);
  if (!door.caller.localMode) RemoteSend(SgrForBack(back, door.terminal.curFore, was));
}

void DoorSetColor(int fore, int back) {
  if (fore < 0 || fore > 31 || back < 0 || back > 7) return;
  if (fore == door.terminal.curFore && back == door.terminal.curBack) return;
  if (fore == door.terminal.curFore) return DoorSetBack(back);
  if (back == door.terminal.curBack) return DoorSetFore(fore);
  if (!door.config.localScreenOff) {
    LocalSetFore(fore);
    LocalSetBack(back);
  }
  if (!door.caller.localMode)
    RemoteSend(SgrForColor(fore, back, door.terminal.curFore, door.terminal.curBack));
  door.terminal.curFore = static_cast<std::uint8_t>(fore);
  door.terminal.curBack = static_cast<std::uint8_t>(back);
}

}  // namespace qb
