// The sysop's status row: row 25 of the local console, outside the text
// window (rows 1-24) in which all door output scrolls. It is reached by
// widening the window for a moment, in the status colours, and the cursor,
// window and colours are put back after. It shows the caller's name, the
// title with the node number and a clock of the time left, whose seconds
// run from 60 down to 1; the caller never sees it. The refresh is also
// where the time limit ends the session.
#include "door/terminal/status_line.h"

#include <array>

#include "common/strings.h"
#include "door/session/door_session.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_output.h"
#include "door/terminal/session_time.h"
#include "platform/console/console.h"

namespace qb {

namespace {

namespace con = platform::console;

constexpr int kColumns = 80;
constexpr int kClockColumn = 74;
constexpr int kForceClock = 999;  // as last shown seconds: the clock is rewritten

int lastShownSeconds = kForceClock;

struct HelpItem {
  std::string_view text;
};
constexpr char kHelpBar = '\xB3';  // the single vertical line of the PC character set
constexpr std::array<HelpItem, 5> kHelpLine{{
    {" F1=Help Toggle "},
    {" F2=Chat "},
    {" F7=+5Min "},
    {" F8=-5Min "},
    {" F10=Eject "},
}};

// The status row in the status colours, with the cursor, window and colours
// to put back afterwards.
struct StatusRowAccess {
  int x = 1, y = 1;
  LocalColours saved;
};

StatusRowAccess EnterStatusRow() {
  StatusRowAccess access{con::WhereX(), con::WhereY(), LocalColourMirror()};
  CursorOff();
  con::Window(1, 1, kColumns, door.terminal.screenRows);
  LocalSetFore(door.config.statusFore);
  LocalSetBack(door.config.statusBack);
  return access;
}

void LeaveStatusRow(const StatusRowAccess& access) {
  LocalSetFore(access.saved.fore);
  LocalSetBack(access.saved.back);
  con::Window(1, 1, kColumns, door.terminal.screenRows - 1);
  con::GotoXY(access.x, access.y);
  if (!door.config.localScreenOff) CursorOn();
}

// Puts text on the status row from column x, cut at column 80. The row was
// just cleared in the status colours, so the characters alone are written:
// nothing can wrap or scroll the screen, and a console that is not a
// terminal does not log the clock every second.
void StatusWrite(int x, std::string_view text) {
  const int room = kColumns - x + 1;
  con::PutChars(x, door.terminal.screenRows, text.substr(0, static_cast<std::size_t>(room)));
}

}  // namespace

std::string StatusTitleText(std::string_view title, int node) {
  std::string t(title);
  t += " - Node ";
  t += DecimalText(node);
  return t;
}

int StatusTitleColumn(std::string_view title_text) {
  return 40 - static_cast<int>(title_text.size() / 2);
}

std::string StatusClockText(int minutes, int seconds_shown) {
  std::string clock = DecimalText(minutes);
  clock += ':';
  if (seconds_shown < 10) clock += '0';
  clock += DecimalText(seconds_shown);
  return clock;
}

void RefreshStatusLine() {
  const StatusRowAccess access = EnterStatusRow();
  if (door.terminal.redrawStatus) {
    con::GotoXY(1, door.terminal.screenRows);
    con::ClrEol();
    StatusWrite(1, door.caller.userFirstName + " " + door.caller.userLastName);
    const std::string title = StatusTitleText(door.terminal.programTitle, door.caller.nodeNumber);
    StatusWrite(StatusTitleColumn(title), title);
    door.terminal.redrawStatus = false;
    lastShownSeconds = kForceClock;
  }
  const Elapsed e = ElapsedSince(door.terminal.sessionStart);
  const int minutes_left = MinutesLeftAfter(e);
  if (minutes_left < 1) TimeExpiredExit();
  const int minutes = minutes_left - 1;  // the seconds below count the last one
  const int seconds = 60 - e.seconds;
  if (seconds != lastShownSeconds) {
    con::GotoXY(kClockColumn, door.terminal.screenRows);
    con::ClrEol();
    StatusWrite(kClockColumn, StatusClockText(minutes, seconds));
    lastShownSeconds = seconds;
  }
  LeaveStatusRow(access);
}

void ToggleHelpLine() {
  lastShownSeconds = kForceClock;
  const StatusRowAccess access = EnterStatusRow();
  con::GotoXY(1, door.terminal.screenRows);
  con::ClrEol();
  std::string help;
  for (const HelpItem& item : kHelpLine) {
    help += item.text;
    help += kHelpBar;
  }
  StatusWrite(1, help);
  LeaveStatusRow(access);
  if (!door.terminal.helpShown) {
    door.terminal.helpShown = true;
  } else {
    door.terminal.redrawStatus = true;
    door.terminal.helpShown = false;
  }
}

}  // namespace qb
