// Door output: the SGR sequences as one table, the routing to the local
// console (local mode, MONO, local screen off), DoorText, and the bytes that
// reach a caller on COM1.
#include "door/terminal/door_output.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "platform/console/console.h"
#include "tests/unit/door_terminal_fixture.h"

namespace {

using qb::door;
namespace con = platform::console;

enum class Op { kFore, kBack, kColor };
struct SgrCase {
  Op op;
  int fore, back;  // the new value(s); for kBack only back counts
  int curFore, curBack;
  const char* sgr;
};

TEST(SgrTest, SequencesForEveryClassChange) {
  constexpr SgrCase kCases[] = {
      // The worked examples.
      {Op::kColor, 15, 1, 7, 0, "\x1b[1;37;44m"},
      {Op::kColor, 2, 0, 15, 1, "\x1b[0;32m"},
      {Op::kFore, 14, 0, 7, 0, "\x1b[1;33m"},
      {Op::kFore, 4, 0, 14, 1, "\x1b[0;31;44m"},
      {Op::kFore, 28, 0, 12, 0, "\x1b[5;31m"},
      // Nothing to send: the current value, or out of range.
      {Op::kFore, 7, 0, 7, 0, ""},
      {Op::kFore, 32, 0, 7, 0, ""},
      {Op::kBack, 0, 8, 7, 0, ""},
      {Op::kBack, 0, 1, 14, 1, ""},
      {Op::kColor, 14, 1, 14, 1, ""},
      {Op::kColor, 32, 1, 7, 0, ""},
      {Op::kColor, 7, 8, 14, 0, ""},
      // Light grey on black is the plain reset, whatever came before.
      {Op::kFore, 7, 0, 14, 0, "\x1b[0m"},
      {Op::kFore, 7, 0, 28, 0, "\x1b[0m"},
      {Op::kColor, 7, 0, 12, 3, "\x1b[0m"},
      {Op::kColor, 7, 0, 20, 0, "\x1b[0m"},
      {Op::kBack, 0, 0, 7, 1, "\x1b[0m"},
      // Light grey on blue: a reset needs the background back.
      {Op::kFore, 7, 0, 15, 1, "\x1b[0;37;44m"},
      {Op::kFore, 7, 0, 20, 1, "\x1b[0;37;44m"},
      {Op::kFore, 7, 0, 3, 1, "\x1b[37m"},
      {Op::kBack, 0, 0, 14, 1, "\x1b[40m"},
      {Op::kBack, 0, 6, 7, 0, "\x1b[43m"},
      // Only the background differs: exactly DoorSetBack.
      {Op::kColor, 14, 0, 14, 1, "\x1b[40m"},
      {Op::kColor, 7, 0, 7, 1, "\x1b[0m"},
      // Only the foreground differs: exactly DoorSetFore.
      {Op::kColor, 4, 1, 14, 1, "\x1b[0;31;44m"},
      // The rest of the foreground class table.
      {Op::kFore, 10, 0, 2, 0, "\x1b[1;32m"},
      {Op::kFore, 9, 0, 24, 2, "\x1b[0;1;34;42m"},
      {Op::kFore, 9, 0, 16, 0, "\x1b[0;1;34m"},
      {Op::kFore, 18, 0, 9, 5, "\x1b[0;5;32;45m"},
      {Op::kFore, 18, 0, 25, 0, "\x1b[0;5;32m"},
      {Op::kFore, 18, 0, 3, 0, "\x1b[5;32m"},
      {Op::kFore, 24, 0, 16, 0, "\x1b[1;30m"},
      {Op::kFore, 27, 0, 1, 0, "\x1b[1;5;36m"},
      {Op::kFore, 13, 0, 9, 0, "\x1b[35m"},
      {Op::kFore, 2, 0, 20, 0, "\x1b[0;32m"},
      // Both differ: the prefix, then the background unless a reset made it black.
      {Op::kColor, 26, 6, 1, 0, "\x1b[1;5;32;43m"},
      {Op::kColor, 1, 0, 9, 4, "\x1b[0;34m"},
      {Op::kColor, 1, 2, 9, 4, "\x1b[0;34;42m"},
      {Op::kColor, 3, 2, 5, 4, "\x1b[36;42m"},
      {Op::kColor, 3, 0, 5, 4, "\x1b[36;40m"},
      {Op::kColor, 17, 3, 15, 0, "\x1b[0;5;34;46m"},
      {Op::kColor, 31, 7, 8, 0, "\x1b[5;37;47m"},
      {Op::kColor, 31, 7, 21, 0, "\x1b[1;37;47m"},
  };
  for (const SgrCase& c : kCases) {
    std::string got;
    switch (c.op) {
      case Op::kFore:
        got = qb::SgrForFore(c.fore, c.curFore, c.curBack);
        break;
      case Op::kBack:
        got = qb::SgrForBack(c.back, c.curFore, c.curBack);
        break;
      case Op::kColor:
        got = qb::SgrForColor(c.fore, c.back, c.curFore, c.curBack);
        break;
    }
    EXPECT_EQ(got, c.sgr) << "op " << static_cast<int>(c.op) << " to " << c.fore << "/" << c.back
                          << " from " << c.curFore << "/" << c.curBack;
  }
}

using DoorLocalOutputTest = LocalDoorTest;

TEST_F(DoorLocalOutputTest, LocalModeFollowsEveryColourChange) {
  qb::DoorSetColor(14, 1);
  EXPECT_EQ(door.terminal.curFore, 14);
  EXPECT_EQ(door.terminal.curBack, 1);
  EXPECT_EQ(con::TextAttr(), 0x1E);
  qb::DoorSetFore(20);  // blinking red
  EXPECT_EQ(con::TextAttr(), 0x94);
  EXPECT_EQ(qb::LocalColourMirror().fore, 20);
  qb::DoorSetFore(32);
  qb::DoorSetBack(8);
  qb::DoorSetColor(3, 9);
  EXPECT_EQ(door.terminal.curFore, 20);
  EXPECT_EQ(door.terminal.curBack, 1);
  EXPECT_EQ(con::TextAttr(), 0x94);
  qb::DoorWrite("x");
  EXPECT_EQ(con::Screen().At(1, 1).attr, 0x94);
}

TEST_F(DoorLocalOutputTest, MonoNeverChangesTheLocalAttribute) {
  door.config.localColour = false;
  qb::DoorSetColor(14, 1);
  qb::DoorSetFore(28);
  qb::DoorSetBack(4);
  EXPECT_EQ(con::TextAttr(), 0x07);
  EXPECT_EQ(door.terminal.curFore, 28);
  EXPECT_EQ(door.terminal.curBack, 4);
  EXPECT_EQ(qb::LocalColourMirror().fore, 28);
  EXPECT_EQ(qb::LocalColourMirror().back, 4);
}

TEST_F(DoorLocalOutputTest, LocalScreenOffKeepsOnlyTheCursorInStep) {
  door.config.localScreenOff = true;
  door.terminal.programTitle = "Quorvan's Bar";  // 13 characters: column 33
  con::GotoXY(10, 5);
  qb::DoorWrite("abc");
  EXPECT_EQ(con::WhereX(), 13);
  EXPECT_EQ(ConsoleRow(5), "");
  con::GotoXY(79, 5);
  qb::DoorWrite("abc");  // would leave the window: the cursor stays
  EXPECT_EQ(con::WhereX(), 79);
  qb::DoorWriteLine("ab");
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 6);
  qb::DoorSetColor(14, 4);
  EXPECT_EQ(con::TextAttr(), 0x07);  // colours do not reach the console either

  con::PutChars(1, 25, "STATUS");
  qb::DoorClearScreen();
  EXPECT_EQ(ConsoleRow(10), std::string(32, ' ') + "Quorvan's Bar");
  EXPECT_EQ(ConsoleRow(12), std::string(25, ' ') + "Local screen mode turned off.");
  EXPECT_EQ(ConsoleRow(25), "STATUS");             // the status row is not the text window's
  EXPECT_EQ(con::Screen().At(40, 20).attr, 0x17);  // cleared in the status colours
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 1);
  qb::DoorGotoXY(1, 12);  // a prompt erased on the notice's row
  qb::DoorClearToEol();
  EXPECT_EQ(ConsoleRow(12), std::string(25, ' ') + "Local screen mode turned off.");
}

struct Cursor {
  int x, y;
  bool operator==(const Cursor&) const = default;
  friend void PrintTo(const Cursor& c, std::ostream* os) { *os << c.x << "," << c.y; }
};

// The caller's cursor follows what he is sent as the local console follows
// its writes, the local screen on or off: a prompt that notes it sends the
// caller the position a node with its local screen has always sent.
TEST_F(DoorLocalOutputTest, CallersCursorIsTheConsolesWhateverTheLocalScreen) {
  struct Step {
    const char* what;
    void (*run)();
  };
  static const std::string kRow = "\r" + std::string(80, '=');
  const Step kSteps[] = {
      {"text", [] { qb::DoorWrite("abc"); }},
      {"backspace", [] { qb::DoorWrite("\b\b"); }},
      {"line end", [] { qb::DoorWriteLine("de"); }},
      {"carriage return", [] { qb::DoorWrite("fgh\r"); }},
      {"line feed alone", [] { qb::DoorWrite("ij\n"); }},
      {"a full row wraps", [] { qb::DoorWrite(kRow); }},
      {"move", [] { qb::DoorGotoXY(70, 20); }},
      {"move off the window", [] { qb::DoorGotoXY(1, 25); }},
      {"past the right edge", [] { qb::DoorWrite("0123456789abcdef"); }},
      {"scroll at row 24", [] { qb::DoorWriteLine("\n\n\n\n\n\n"); }},
      {"clear to the end", [] { qb::DoorClearToEol(); }},
      {"one character", [] { qb::DoorText() << 'k' << std::flush; }},
      {"clear", [] { qb::DoorClearScreen(); }},
  };
  std::vector<Cursor> shown;  // the local console's, the screen on
  for (const bool screenOff : {false, true}) {
    ResetDoorAndConsole();
    door.caller.localMode = true;
    door.config.localScreenOff = screenOff;
    qb::OpenDoorText();
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
      kSteps[i].run();
      const Cursor caller{qb::DoorWhereX(), qb::DoorWhereY()};
      if (!screenOff) {
        shown.push_back({con::WhereX(), con::WhereY()});
        EXPECT_EQ(caller, shown[i]) << kSteps[i].what;
      } else {
        EXPECT_EQ(caller, shown[i]) << kSteps[i].what << ", the local screen off";
      }
    }
  }
  // Where the console put it, for the record: the row after the wrap, the
  // move kept and the one off the window ignored, the text wrapped onto
  // row 21, the scroll stopped at row 24.
  EXPECT_EQ(shown[5], (Cursor{1, 4}));
  EXPECT_EQ(shown[7], (Cursor{70, 20}));
  EXPECT_EQ(shown[8], (Cursor{6, 21}));
  EXPECT_EQ(shown[9], (Cursor{1, 24}));
  EXPECT_EQ(shown[12], (Cursor{1, 1}));
}

TEST_F(DoorLocalOutputTest, WriteLineOfNothingStartsANewLine) {
  qb::DoorWrite("abc");
  qb::DoorWriteLine();
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 2);
  EXPECT_EQ(ConsoleRow(1), "abc");
}

TEST_F(DoorLocalOutputTest, DoorTextHandsEveryCharacterToDoorWrite) {
  qb::OpenDoorText();
  qb::DoorText() << "N=" << 42 << "\r\n" << std::flush;
  EXPECT_EQ(ConsoleRow(1), "N=42");
  EXPECT_EQ(con::WhereY(), 2);
  // More than the 128-character buffer holds arrives complete and in order.
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += static_cast<char>('a' + i % 26);
  qb::DoorText() << long_text;
  EXPECT_EQ(ConsoleRow(2), long_text.substr(0, 80));  // the first 256 are out already
  qb::DoorText() << std::flush;
  EXPECT_EQ(ConsoleRow(5), long_text.substr(240));
}

using DoorCallerOutputTest = CallerDoorTest;

TEST_F(DoorCallerOutputTest, CallerReceivesTextCursorAndColourBytes) {
  const std::string long_line(255, 'x');
  qb::DoorWrite("hi");
  qb::DoorWriteLine();
  qb::DoorWriteLine(long_line);
  qb::DoorSetFore(7);  // the current colour: nothing
  qb::DoorSetFore(14);
  qb::DoorSetBack(1);
  qb::DoorGotoXY(5, 12);
  qb::DoorClearToEol();
  qb::DoorSetColor(7, 0);
  qb::DoorClearScreen();
  qb::DoorWrite("");  // still a carrier check, nothing sent
  EXPECT_EQ(Sent(),
            "hi\r\n" + long_line + "\r\n\x1b[1;33m\x1b[44m\x1b[12;5f\x1b[K\x1b[0m\x1b[2J\x1b[H");
  EXPECT_EQ(ConsoleRow(1), "");  // cleared
}

TEST_F(DoorCallerOutputTest, DoorTextLineEndReachesTheCallerAsCrLf) {
  qb::OpenDoorText();
  qb::DoorText() << "Score " << -7 << "\r\n" << std::flush;
  EXPECT_EQ(Sent(), "Score -7\r\n");
}

TEST_F(DoorCallerOutputTest, LocalModeSendsNothing) {
  door.caller.localMode = true;
  qb::DoorWriteLine("quiet");
  qb::DoorSetColor(15, 1);
  qb::DoorGotoXY(1, 3);
  qb::DoorClearScreen();
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(door.terminal.curFore, 15);
}

}  // namespace
