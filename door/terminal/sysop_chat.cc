// The sysop's function keys, read by the door's waits at the local keyboard,
// and the split-screen chat of F2: both keyboards type into one text that
// both screens show, the caller in green and the sysop in light blue, with a
// word wrap at column 76 that carries the word being typed to the next line.
// ESC from either side ends the chat. The wrap goes by the caller's cursor,
// which the door knows whether or not the local screen is on.
#include <array>

#include "door/session/door_session.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "door/terminal/status_line.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {

namespace {

constexpr char kChatBreak = 3;  // what the waiting reader gets after a chat
constexpr int kWrapColumn = 76;
constexpr int kEjectPauseMs = 500;
constexpr int kTimeStep = 5;  // minutes per F7 / F8

constexpr std::string_view kChatCall = "The SysOp would like to talk to you!";
constexpr int kCallColour = 15, kRuleColour = 10, kChatSysopFirst = 10;
constexpr int kCallerColour = 2, kSysopColour = 9;

char HelpKey() {
  ToggleHelpLine();
  return 0;
}

char ChatKey() {
  if (door.terminal.inChat) return 0;
  door.terminal.inChat = true;
  SysopChat();
  door.terminal.inChat = false;
  return kChatBreak;
}

char MoreTimeKey() {
  door.terminal.timeAdjust = static_cast<std::int16_t>(door.terminal.timeAdjust + kTimeStep);
  return 0;
}

char LessTimeKey() {
  door.terminal.timeAdjust = static_cast<std::int16_t>(door.terminal.timeAdjust - kTimeStep);
  return 0;
}

char EjectKey() {
  SysopEject();
  platform::Halt(0);
}

struct SysopKeyAction {
  int key;  // 1 = F1
  char (*action)();
};
// F3 to F6 and F9 do nothing.
constexpr std::array<SysopKeyAction, 5> kSysopKeys{{
    {1, HelpKey},
    {2, ChatKey},
    {7, MoreTimeKey},
    {8, LessTimeKey},
    {10, EjectKey},
}};

std::string ChatRule() {
  std::string rule;
  for (int i = 0; i < 34; ++i) rule += "-=";
  rule += '-';
  return rule;
}

}  // namespace

char SysopKey(int n) {
  for (const SysopKeyAction& k : kSysopKeys) {
    if (k.key == n) return k.action();
  }
  return 0;
}

void SysopChat() {
  DoorWriteLine();
  DoorSetFore(kCallColour);
  DoorWriteLine(kChatCall);
  DoorSetFore(kRuleColour);
  DoorWriteLine(ChatRule());
  DoorSetFore(kChatSysopFirst);

  bool last_from_remote = false;
  int wrap_column = 0;
  Text<255> word;
  for (;;) {
    const char k = DoorReadKey();
    if (door.terminal.fromRemote != last_from_remote) {
      DoorSetFore(door.terminal.fromRemote ? kCallerColour : kSysopColour);
      last_from_remote = door.terminal.fromRemote;
    }
    if (k == 27) break;
    DoorWrite(std::string_view(&k, 1));
    if (k == '\b') {
      DoorWrite(" \b");
      word.PopBack();
    } else if (k == '\r') {
      DoorWrite("\n");
      wrap_column = 0;
      word.Clear();
    } else if (k == ' ') {
      wrap_column = DoorWhereX();
      word.Clear();
    } else {
      word += k;
    }
    if (DoorWhereX() >= kWrapColumn) {
      if (wrap_column != 0) {
        for (int n = DoorWhereX() - wrap_column; n > 0; --n) DoorWrite("\b \b");
      }
      DoorWriteLine();
      if (wrap_column != 0) DoorWrite(word);
    }
  }
  DoorSetFore(door.terminal.defaultFore);
}

void SysopEject() {
  DoorWriteLine();
  DoorWriteLine();
  DoorSetColor(15, 0);
  ReleaseTimeSlice();
  platform::Pause(kEjectPauseMs);
  ReleaseTimeSlice();
}

}  // namespace qb
