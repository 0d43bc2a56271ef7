// Door input: the elapsed time over midnight and the time left, the command
// stack, and keys and lines typed by a caller on COM1.
#include "door/terminal/door_input.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/terminal/link.h"
#include "door/terminal/session_time.h"
#include "platform/waiting/clock.h"
#include "tests/unit/door_terminal_fixture.h"

namespace {

using qb::door;

struct ElapsedCase {
  qb::SessionClock start, now;
  int hours, minutes, seconds;
};

TEST(ElapsedTest, SinceTheStartAndOverMidnight) {
  constexpr ElapsedCase kCases[] = {
      {{10, 0, 0}, {10, 0, 0}, 0, 0, 0},   {{10, 0, 0}, {10, 0, 59}, 0, 0, 59},
      {{10, 0, 0}, {10, 1, 1}, 0, 1, 1},   {{10, 59, 30}, {12, 0, 29}, 1, 0, 59},
      {{23, 50, 0}, {0, 20, 5}, 0, 30, 5},  // one pass over midnight
      {{23, 59, 59}, {0, 0, 0}, 0, 0, 1},  {{0, 0, 0}, {23, 59, 59}, 23, 59, 59},
  };
  for (const ElapsedCase& c : kCases) {
    const qb::Elapsed e = qb::ElapsedBetween(c.start, c.now);
    EXPECT_EQ(e.hours, c.hours) << c.start.hour << ":" << c.start.minute << " to " << c.now.hour;
    EXPECT_EQ(e.minutes, c.minutes) << c.start.hour << ":" << c.start.minute;
    EXPECT_EQ(e.seconds, c.seconds) << c.start.hour << ":" << c.start.minute;
  }
}

qb::SessionClock Now() {
  const platform::TimeOfDay t = platform::GetTime();
  return {static_cast<std::uint16_t>(t.hour), static_cast<std::uint16_t>(t.minute),
          static_cast<std::uint16_t>(t.second)};
}

TEST(MinutesLeftTest, AllowanceLessWholeMinutesPlusTheSysopsAdjustment) {
  door = qb::DoorSession{};
  door.terminal.sessionStart = Now();
  door.caller.minutesAllowed = 30;
  door.terminal.timeAdjust = -5;
  EXPECT_GE(qb::MinutesLeft(), 24);  // a minute may turn over in between
  EXPECT_LE(qb::MinutesLeft(), 25);
  door.caller.minutesAllowed = 0;
  door.terminal.timeAdjust = 0;
  EXPECT_LE(qb::MinutesLeft(), 0);
}

struct PopCase {
  const char* stack;
  const char* command;
  const char* rest;
};

TEST(PopStackedCommandTest, TakesUpToTheFirstSemicolon) {
  constexpr PopCase kCases[] = {
      {"", "", ""},
      {"look;say hi", "look", "say hi"},
      {"say hi", "say hi", ""},
      {";b", "", "b"},
      {"a;;b", "a", ";b"},
      {"a;", "a", ""},
  };
  for (const PopCase& c : kCases) {
    door.terminal.commandStack = c.stack;
    EXPECT_EQ(qb::PopStackedCommand().str(), c.command) << c.stack;
    EXPECT_EQ(door.terminal.commandStack.str(), c.rest) << c.stack;
  }
}

using DoorInputTest = CallerDoorTest;

// What ReadLineKey makes of each code a caller sends: LF is Enter and DEL
// Backspace, the editing keys, printable characters and the PC's letters
// and signs (128 to 254) pass, everything else becomes a full stop.
char LineKeyOf(int code) {
  if (code == 10) return '\r';
  if (code == 127) return '\b';
  struct Kept {
    int low, high;
  };
  constexpr std::array<Kept, 5> kKept{{{8, 8}, {9, 9}, {13, 13}, {32, 126}, {128, 254}}};
  for (const Kept& k : kKept)
    if (code >= k.low && code <= k.high) return static_cast<char>(code);
  return '.';
}

TEST_F(DoorInputTest, ReadLineKeyMapsControlCodesAndSwallowsCtrlAAndCtrlN) {
  std::string typed;
  for (int code = 1; code <= 255; ++code) typed += static_cast<char>(code);
  pty.Type(typed);
  for (int code = 2; code <= 255; ++code) {
    if (code == 14) continue;  // swallowed, as Ctrl-A before it
    EXPECT_EQ(qb::ReadLineKey(), LineKeyOf(code)) << "code " << code;
    EXPECT_TRUE(door.terminal.fromRemote);
  }
}

TEST_F(DoorInputTest, LineIsEchoedAndBackspaceCorrects) {
  pty.Type("\bab\bc\tx\x1b\r");
  qb::Text<255> line;
  qb::DoorReadLine(line);
  EXPECT_EQ(line.str(), "ac\tx.");
  EXPECT_EQ(Sent(), "ab\b \bc\tx.\r\n");  // the first backspace sent nothing
}

TEST_F(DoorInputTest, LongLineKeepsItsFirst255AndEchoesAll) {
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += static_cast<char>('a' + i % 26);
  pty.Type(typed + "\r");
  qb::Text<255> line;
  qb::DoorReadLine(line);
  EXPECT_EQ(line.str(), typed.substr(0, 255));
  EXPECT_EQ(Sent(), typed + "\r\n");
}

// With a limit, the keys past it are neither taken nor echoed; backspace
// and Enter still work.
TEST_F(DoorInputTest, LineWithALimitTakesNoKeyPastIt) {
  pty.Type("abcdef\bxy\r");
  qb::Text<255> line;
  qb::DoorReadLine(line, [](std::string_view text) { return text.size() <= 4; });
  EXPECT_EQ(line.str(), "abcx");
  EXPECT_EQ(Sent(), "abcd\b \bx\r\n");
}

struct StackingCase {
  const char* typed;
  bool stacking;
  std::vector<std::string> lines;  // what successive line reads return
};

TEST_F(DoorInputTest, CommandStacking) {
  const StackingCase kCases[] = {
      {"look;say hi\r", true, {"look", "say hi"}},
      // The empty command between the two ";" reads a fresh line; b waits.
      {"a;;b\rfresh\r", true, {"a", "fresh", "b"}},
      {"look;say hi\r", false, {"look;say hi"}},
  };
  for (const StackingCase& c : kCases) {
    door.terminal.commandStacking = c.stacking;
    pty.Type(c.typed);
    for (const std::string& expected : c.lines) {
      qb::Text<255> line;
      qb::DoorReadLine(line);
      EXPECT_EQ(line.str(), expected) << c.typed;
    }
    EXPECT_TRUE(door.terminal.commandStack.empty()) << c.typed;
    EXPECT_FALSE(qb::DoorKeyPressed()) << c.typed;  // nothing read ahead or left over
    Sent();
  }
  // A stacked command is echoed and ends the line without any key.
  door.terminal.commandStacking = true;
  pty.Type("look;say hi\r");
  qb::Text<255> line;
  qb::DoorReadLine(line);
  qb::DoorReadLine(line);
  EXPECT_EQ(Sent(), "look;say hi\r\nsay hi\r\n");
}

TEST_F(DoorInputTest, KeyPressedChecksNeitherCarrierNorTime) {
  door.config.statusLineOn = true;
  door.caller.minutesAllowed = 0;  // a guard would end the session
  EXPECT_FALSE(qb::DoorKeyPressed());
  pty.Type("x");
  ASSERT_TRUE(WaitFor([] { return qb::DoorKeyPressed(); }));
  pty.HangUp();
  ASSERT_TRUE(WaitFor([] { return !qb::LinkCarrier(); }));
  EXPECT_TRUE(qb::DoorKeyPressed());
}

TEST_F(DoorInputTest, LostCarrierEndsTheWaitWithCodeZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child hangs up its own caller
  EXPECT_EXIT(
      {
        pty.HangUp();
        qb::DoorReadKey();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
