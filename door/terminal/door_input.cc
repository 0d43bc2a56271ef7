// Door input: one stream of keys from the caller (over the link, through the
// caller's key decoder) and the sysop (the local keyboard), single keys and
// edited lines. Only the wait behind DoorReadKey runs the session guards, at
// each of its wake-ups: the carrier, the sysop's function keys, the status
// row (with the time limit) in the first pass and at each second of the time
// of day after, and the idle release before it sleeps. It sleeps until a
// key, a caller byte, a hang-up or the next second, so a door waiting for a
// key costs next to nothing. There is no inactivity limit.
#include "door/terminal/door_input.h"

#include <algorithm>
#include <cstdint>

#include "door/session/caller_keys.h"
#include "door/session/door_session.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_output.h"
#include "door/terminal/link.h"
#include "door/terminal/status_line.h"
#include "platform/console/console.h"
#include "platform/console/key_decoder.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"

namespace qb {

namespace {

namespace con = platform::console;

constexpr unsigned char kBackspace = 8, kTab = 9, kEnter = 13;
constexpr unsigned char kCtrlA = 1, kCtrlN = 14;
constexpr unsigned char kFirstUpperHalf = 128, kLastUpperHalfSign = 254;

// One local key: F1-F10 go to the sysop's keys (whose answer is the
// outcome), every other extended key is dropped (0).
char LocalKeyReading() {
  const char ch = con::ReadKey();
  if (ch != '\0') return ch;
  if (!con::KeyPressed()) return '\0';
  const int scan = static_cast<unsigned char>(con::ReadKey());
  if (scan >= platform::scan::kF1 && scan <= platform::scan::kF10) {
    return SysopKey(scan - platform::scan::kF1 + 1);
  }
  return '\0';
}

KeyWaitGuard program_guard = nullptr;

// Moves the caller's bytes from the link into the key decoder until a key
// comes out of it; true when one waits. Bytes that make no key (a zero byte,
// the LF of CR LF, an arrow key's sequence) are consumed here, so that they
// neither count as a key waiting nor hold up a wait for the next one.
bool CallerKeyReady() {
  if (door.terminal.callerKeys.Ready()) return true;
  bool received = false;
  std::int64_t now = 0;
  while (!door.terminal.callerKeys.Ready() && LinkCharReady()) {
    if (!received) now = platform::MonotonicMs();
    received = true;
    door.terminal.callerKeys.Feed(LinkReceive(), now);
  }
  if (!door.terminal.callerKeys.Ready() && door.terminal.callerKeys.Holding()) {
    door.terminal.callerKeys.Poll(received ? now : platform::MonotonicMs());
  }
  return door.terminal.callerKeys.Ready();
}

}  // namespace

void SetKeyWaitGuard(KeyWaitGuard guard) { program_guard = guard; }

bool DoorKeyPressed() {
  if (!door.caller.localMode && CallerKeyReady()) return true;
  return con::KeyPressed();
}

namespace {

// Sleeps until a key, a caller byte, a hang-up or the next guard is due:
// the idle time goes back to the multitasker first, then the wait sleeps
// until the next second of the time of day (the status row's clock), or
// until a caller's held ESC must become a key.
void SleepUntilGuard(std::int64_t next_status, int guard_ms) {
  ReleaseTimeSlice();
  std::int64_t left = next_status - platform::MonotonicMs();
  if (guard_ms >= 0) left = std::min<std::int64_t>(left, guard_ms);
  if (!door.caller.localMode && door.terminal.callerKeys.Holding()) {
    left = std::min<std::int64_t>(left, CallerKeys::kEscapeWaitMs);
  }
  if (left > 0) platform::IdleWait(static_cast<int>(left));
}

// The one wait for a key, with the guards a wait runs; the keys are not
// yet sorted.
char WaitForKey() {
  char result = '\0';
  // The caller sees everything before the wait for his key. Keys he has
  // typed ahead are taken first, so the echo of a line that came at once
  // goes out in one write when the wait comes.
  if (!DoorKeyPressed()) PushCallerOutput();
  door.terminal.fromRemote = false;
  bool first = true;
  std::int64_t next_status = platform::NextSecondMs();
  while (result == '\0') {
    char key = '\0';
    bool remote = false;
    DoorCheckCarrier();
    if (!door.caller.localMode) {
      if (CallerKeyReady()) {
        key = door.terminal.callerKeys.Take();
        remote = true;
        door.terminal.fromRemote = true;
      }
    }
    // A local key waits for the next pass when the caller's key came in this
    // one, so neither is lost and fromRemote tells the truth.
    if (!remote && con::KeyPressed()) {
      key = LocalKeyReading();
      door.terminal.fromRemote = false;
    }
    result = key;
    // The status row (and with it the time limit) in the first pass and at
    // each second of the time of day after.
    if (first || platform::MonotonicMs() >= next_status) {
      if (!first) next_status = platform::NextSecondMs();
      if (door.config.statusLineOn) RefreshStatusLine();
    }
    first = false;
    const int guard_ms = program_guard != nullptr ? program_guard() : -1;
    if (result == '\0') SleepUntilGuard(next_status, guard_ms);
  }
  return result;
}

}  // namespace

char DoorReadKey() {
  for (;;) {
    const char key = WaitForKey();
    const auto k = static_cast<unsigned char>(key);
    if (k != kCtrlA && k != kCtrlN) return key;
  }
}

char ReadLineKey() {
  const char key = DoorReadKey();
  const auto k = static_cast<unsigned char>(key);
  if (k == kBackspace || k == kTab || k == kEnter || (k >= 32 && k <= 126)) return key;
  // The letters and signs of the PC's character set are text, whoever typed
  // them: a code page 437 caller's byte, a UTF-8 caller's character decoded
  // into it, the sysop's key. Control codes, DEL and 255 are not.
  if (k >= kFirstUpperHalf && k <= kLastUpperHalfSign) return key;
  return '.';
}

Text<255> PopStackedCommand() {
  Text<255>& stack = door.terminal.commandStack;
  if (stack.empty()) return {};
  const std::size_t semicolon = stack.Pos(";");
  if (semicolon == 0) {
    Text<255> command = stack;
    stack.Clear();
    return command;
  }
  Text<255> command = stack.Copy(1, semicolon - 1);
  stack = Text<255>(stack.Copy(semicolon + 1, stack.size() - semicolon));
  return command;
}

void DoorReadLine(Text<255>& line, LineFits fits) {
  line = PopStackedCommand();
  if (!line.empty()) {
    DoorWrite(line);
  } else {
    for (;;) {
      const char key = ReadLineKey();
      const auto k = static_cast<unsigned char>(key);
      if (k == kEnter) break;
      if (k == kBackspace) {
        if (!line.empty()) {
          line.PopBack();
          DoorWrite("\b \b");
        }
        continue;
      }
      if (fits && !fits(line.str() + key)) continue;
      line += key;
      DoorWrite(std::string_view(&key, 1));
    }
    if (line.Pos(";") != 0 && door.terminal.commandStacking) {
      door.terminal.commandStack = line;
      line = PopStackedCommand();
    }
  }
  DoorWriteLine();
}

}  // namespace qb
