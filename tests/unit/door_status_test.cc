// The status row and the sysop's keys on the local console model, the sysop
// chat with a caller on COM1, and the PC support behind them (multitasker,
// idle release, cursor shape), the latter against PCs answered here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/terminal/console_support.h"
#include "door/terminal/door_input.h"
#include "door/terminal/status_line.h"
#include "platform/console/console.h"
#include "platform/console/pc_interrupts.h"
#include "platform/waiting/clock.h"
#include "tests/unit/door_terminal_fixture.h"

namespace {

using qb::door;
namespace con = platform::console;

// Inputs for the status row title: text is the expected composed title, column the 1-based column
// where it starts.
struct TitleCase {
  const char* title;
  int node;
  const char* text;
  int column;
};

TEST(StatusRowTextTest, TitleAndItsColumn) {
  // The column is 40 minus half the length, halved with integer division: 28 characters give 40 -
  // 14 = 26, 9 give 40 - 4 = 36, 39 give 40 - 19 = 21. Odd lengths therefore round toward the
  // right.
  constexpr TitleCase kCases[] = {
      {"Quorvan's Bar Probe", 3, "Quorvan's Bar Probe - Node 3", 26},  // 19 + 9 = 28
      {"", 0, " - Node 0", 36},
      {"Another ZIZidi 7.1 Door Game", 255, "Another ZIZidi 7.1 Door Game - Node 255", 21},
  };
  for (const TitleCase& c : kCases) {
    const std::string t = qb::StatusTitleText(c.title, c.node);
    EXPECT_EQ(t, c.text);
    EXPECT_EQ(qb::StatusTitleColumn(t), c.column) << c.text;
  }
}

// Minutes are printed without padding and seconds with two digits. A full minute shows as 60 under
// the next lower minute, so half an hour left reads 29:60 and not 30:00.
TEST(StatusRowTextTest, ClockSecondsRunFromSixtyDownToOne) {
  EXPECT_EQ(qb::StatusClockText(29, 60), "29:60");
  EXPECT_EQ(qb::StatusClockText(28, 59), "28:59");
  EXPECT_EQ(qb::StatusClockText(0, 5), "0:05");
  EXPECT_EQ(qb::StatusClockText(998, 1), "998:01");
}

// Puts the start of the session at the present time, so that no time counts as used and the clock
// shows nearly all of minutesAllowed.
void StartNow() {
  const platform::TimeOfDay t = platform::GetTime();
  door.terminal.sessionStart = {static_cast<std::uint16_t>(t.hour),
                                static_cast<std::uint16_t>(t.minute),
                                static_cast<std::uint16_t>(t.second)};
}

// The clock starts at column 74, offset 73. ConsoleRow drops trailing blanks, so a row without a
// clock can be shorter than that, and substr would throw without the size check.
std::string ClockShown() { return ConsoleRow(25).size() > 73 ? ConsoleRow(25).substr(73) : ""; }

class StatusRowTest : public LocalDoorTest {
 protected:
  void SetUp() override {
    LocalDoorTest::SetUp();
    door.config.statusLineOn = true;
    door.caller.userFirstName = "JOHN";
    door.caller.userLastName = "DOE";
    door.terminal.programTitle = "Quorvan's Bar Probe";
    door.caller.nodeNumber = 3;
    door.caller.minutesAllowed = 45;
    // With 45 minutes allowed and none used, the first clock drawn reads 44:60.
    StartNow();
  }
};

TEST_F(StatusRowTest, LayoutInTheStatusColoursAndEverythingPutBack) {
  // Colour and cursor get values that differ from the defaults, so the checks at the end can tell
  // a real restore from a reset.
  qb::LocalSetFore(14);
  con::GotoXY(7, 9);
  qb::RefreshStatusLine();
  const std::string row = ConsoleRow(25);
  EXPECT_EQ(row.substr(0, 9), "JOHN DOE ");
  EXPECT_EQ(row.substr(25, 28), "Quorvan's Bar Probe - Node 3");
  // A second may pass between StartNow and the refresh, so both readings are accepted.
  EXPECT_TRUE(ClockShown() == "44:60" || ClockShown() == "44:59") << ClockShown();
  EXPECT_EQ(con::Screen().At(1, 25).attr, 0x17);
  EXPECT_EQ(con::Screen().At(80, 25).attr, 0x17);
  EXPECT_EQ(con::WhereX(), 7);
  EXPECT_EQ(con::WhereY(), 9);
  // Row 25 lies outside the text window, so drawing there must not leave the window enlarged: door
  // text would then scroll over the status row.
  EXPECT_EQ(con::Screen().WindowBottom(), 24);
  EXPECT_EQ(con::TextAttr(), 0x0E);
  // The mirror must agree with the console's attribute, since the status colours are only borrowed
  // for the drawing.
  EXPECT_EQ(qb::LocalColourMirror().fore, 14);
  EXPECT_TRUE(con::CursorVisible());
}

TEST_F(StatusRowTest, SysopTimeKeysShowAtTheNextChangeOfSeconds) {
  qb::RefreshStatusLine();
  EXPECT_EQ(qb::SysopKey(7), 0);
  EXPECT_EQ(door.terminal.timeAdjust, 5);
  // The key changes only timeAdjust; the clock is redrawn when its seconds differ from those last
  // drawn. Hence the polling, with 3 seconds as the bound. 45 + 5 minutes show as 49 and some
  // seconds.
  EXPECT_TRUE(WaitFor(
      [] {
        qb::RefreshStatusLine();
        return ClockShown().substr(0, 3) == "49:";
      },
      3000))
      << ClockShown();
  for (int n : {3, 4, 5, 6, 9}) EXPECT_EQ(qb::SysopKey(n), 0);
  EXPECT_EQ(door.terminal.timeAdjust, 5);
  qb::SysopKey(8);
  qb::SysopKey(8);
  // From +5, two steps of -5 end at -5: the adjustment may go below zero.
  EXPECT_EQ(door.terminal.timeAdjust, -5);
}

TEST_F(StatusRowTest, AWideClockDoesNotScrollTheScreen) {
  door.caller.minutesAllowed = 2000;
  // 1999:60 has seven characters and fills columns 74 to 80, the last cell of the screen. Writing
  // there can scroll the screen, which would carry this mark off row 1.
  con::PutChars(1, 1, "MARK");
  qb::RefreshStatusLine();
  EXPECT_EQ(ConsoleRow(1), "MARK");
  EXPECT_TRUE(ClockShown() == "1999:60" || ClockShown() == "1999:59") << ClockShown();
}

TEST_F(StatusRowTest, TimeUsedUpEndsTheSessionAtTheRefresh) {
  door.caller.minutesAllowed = 10;
  for (int i = 0; i < 2; ++i) qb::SysopKey(8);  // F8 twice: nothing left
  // The refresh ends the program, so it runs in a death test's child. 10 minutes less 2 * 5 leaves
  // none, and the exit code is still 0.
  EXPECT_EXIT(qb::RefreshStatusLine(), ::testing::ExitedWithCode(0), "");
}

TEST_F(StatusRowTest, HelpLineToggles) {
  qb::RefreshStatusLine();
  qb::SysopKey(1);
  const std::string help =
      " F1=Help Toggle \xB3 F2=Chat \xB3 F7=+5Min \xB3 F8=-5Min \xB3 F10=Eject \xB3";
  // The comparisons below cut the row at 61, so they mean nothing if this length is off.
  ASSERT_EQ(help.size(), 61u);
  EXPECT_EQ(ConsoleRow(25), help);
  EXPECT_TRUE(door.terminal.helpShown);
  qb::RefreshStatusLine();  // only the clock comes back beside the help
  EXPECT_EQ(ConsoleRow(25).substr(0, 61), help);
  EXPECT_FALSE(ClockShown().empty());
  // The second press clears helpShown but draws the help again; the name and title return only
  // with the next refresh.
  qb::SysopKey(1);
  EXPECT_EQ(ConsoleRow(25).substr(0, 61), help);  // drawn once more
  EXPECT_FALSE(door.terminal.helpShown);
  qb::RefreshStatusLine();
  EXPECT_EQ(ConsoleRow(25).substr(0, 9), "JOHN DOE ");
}

using StatusCallerTest = CallerDoorTest;

TEST_F(StatusCallerTest, WithTheStatusRowOffNothingIsDrawnNorTimeKept) {
  door.config.statusLineOn = false;
  // No minutes left would end the session if time were kept, so getting the key back shows that it
  // is not.
  door.caller.minutesAllowed = 0;
  pty.Type("k");
  EXPECT_EQ(qb::DoorReadKey(), 'k');
  EXPECT_EQ(ConsoleRow(25), "");
}

TEST_F(StatusCallerTest, ChatWrapsColoursBySourceAndEndsOnEsc) {
  con::Window(1, 1, 80, 24);
  // 75 characters without a blank: a plain line end. Then a blank that
  // leaves the cursor at column 61, and a word (corrected once by
  // backspace) that reaches column 76: it moves to the next line.
  const std::string run(75, 'n');
  const std::string words = std::string(59, 'a') + " ";
  pty.Type(run + words + "wordz\bABCDEFGHIJK" + "\x1b");
  door.terminal.inChat = true;  // as SysopKey sets it
  qb::SysopChat();
  EXPECT_EQ(ConsoleRow(1), "");
  EXPECT_EQ(ConsoleRow(2), "The SysOp would like to talk to you!");
  EXPECT_EQ(ConsoleRow(3).substr(0, 5), "-=-=-");
  EXPECT_EQ(ConsoleRow(3).size(), 69u);
  EXPECT_EQ(ConsoleRow(4), run);
  EXPECT_EQ(ConsoleRow(5), words.substr(0, 59));
  EXPECT_EQ(ConsoleRow(6), "wordABCDEFGHIJK");
  EXPECT_EQ(con::Screen().At(1, 4).attr & 0x0F, 2);  // the caller types in green
  EXPECT_EQ(door.terminal.curFore, 7);               // back to the default at the end

  const std::string sent = Sent();
  EXPECT_NE(sent.find("\x1b[0;32m" + run + "\r\n"), std::string::npos);
  std::string erase;
  for (int i = 0; i < 15; ++i) erase += "\b \b";
  // The word is 4 + 11 = 15 characters, and 61 + 15 = 76 triggers the wrap. The caller has already
  // seen its last letter K, so all 15 are wiped with backspace, blank, backspace before the word
  // is sent again on the new line.
  EXPECT_NE(sent.find("K" + erase + "\r\nwordABCDEFGHIJK\x1b[0m"), std::string::npos);
}

TEST_F(StatusCallerTest, ChatWrapEndsWithTheLocalScreenOff) {
  door.config.localScreenOff = true;
  pty.Type(std::string(59, 'a') + " " + std::string(20, 'w') + "\x1b");
  qb::SysopChat();
  // Fifteen w's reach column 76 and move down. A sixteenth directly after them shows that the wrap
  // finished and typing went on.
  EXPECT_NE(Sent().find("\r\n" + std::string(16, 'w')), std::string::npos);
}

// A PC answered by the test: the calls made, and the answers given.
struct FakePc {
  std::uint8_t dosMajor = 6, dosMinor = 22;
  // Answer in AL to the date call 21h/2Bh.
  std::uint8_t desqviewAl = 0xFF;  // FFh: no DESQview
  std::uint8_t windowsAl = 0x00;
  // Major version in the low byte, minor in the high byte: 1606h is 6.22, the same as the version
  // reported above.
  std::uint16_t trueVersion = 0x1606;  // BX of 33h/06h
  std::uint16_t egaBx = 0x0003;        // BX after 12h/10h (0010h: no EGA)
  std::uint16_t equipment = 0x0020;
  std::uint16_t fontHeight = 16;
  // Interrupt number and AX at entry, in the order made.
  std::vector<std::pair<int, std::uint16_t>> calls;
  // CX of the last 10h/01h call: start line in the high byte, end line in the low byte.
  std::uint16_t cursor = 0;
};
// Global because the interrupt hook is a plain function and can carry no state of its own.
FakePc fakePc;

void FakeIntr(std::uint8_t interrupt, platform::Registers& r) {
  // Recorded before any answer is set, since the answers overwrite AX. Interrupts without a branch
  // below are recorded and leave the registers as they were.
  fakePc.calls.emplace_back(interrupt, r.ax);
  if (interrupt == 0x21 && r.ah() == 0x30) {
    r.set_al(fakePc.dosMajor);
    r.set_ah(fakePc.dosMinor);
  } else if (interrupt == 0x21 && r.ah() == 0x2B) {
    r.set_al(fakePc.desqviewAl);
  } else if (interrupt == 0x21 && r.ax == 0x3306) {
    r.bx = fakePc.trueVersion;
  } else if (interrupt == 0x2F && r.ax == 0x1600) {
    r.set_al(fakePc.windowsAl);
  } else if (interrupt == 0x10 && r.ah() == 0x12) {
    r.bx = fakePc.egaBx;
  } else if (interrupt == 0x10 && r.ax == 0x1130) {
    r.cx = fakePc.fontHeight;
  } else if (interrupt == 0x10 && r.ah() == 0x01) {
    fakePc.cursor = r.cx;
  } else if (interrupt == 0x11) {
    r.ax = fakePc.equipment;
  }
}

class PcSupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakePc = FakePc{};
    platform::testing::ReplaceInterrupts(FakeIntr);
  }
  // Gives the platform's own interrupts back; DoorExitStepTest relies on them.
  void TearDown() override { platform::testing::ReplaceInterrupts(nullptr); }
  static bool Called(int interrupt, std::uint16_t ax) {
    for (const auto& c : fakePc.calls)
      if (c.first == interrupt && c.second == ax) return true;
    return false;
  }
};

TEST_F(PcSupportTest, MultitaskerKinds) {
  struct Case {
    const char* what;
    FakePc pc;
    int kind;
  };
  FakePc windows, os2, dos4, nt, desqview;
  windows.windowsAl = 0x03;
  os2.dosMajor = 20;
  os2.desqviewAl = 0x00;  // would look like DESQview, but OS/2 skips the check
  dos4.dosMajor = 4;
  dos4.dosMinor = 1;
  nt.dosMajor = 5;
  nt.dosMinor = 0;
  // Reports 5.00 through 21h/30h but 5.50 here (32h is 50), which is what tells NT from a real DOS
  // 5.
  nt.trueVersion = 0x3205;
  desqview.desqviewAl = 0x02;
  const Case kCases[] = {
      {"DOS 6.22", FakePc{}, 5}, {"Windows", windows, 2}, {"OS/2", os2, 3},
      {"DOS 4.01", dos4, 0},     {"NT", nt, 4},           {"DESQview", desqview, 1}};
  for (const Case& c : kCases) {
    // Replaces the call record too, so Called sees only this case's calls.
    fakePc = c.pc;
    qb::DetectMultitasker();
    EXPECT_EQ(door.terminal.multitasker, c.kind) << c.what;
    if (c.kind == 3) {
      EXPECT_FALSE(Called(0x21, 0x2B01) || Called(0x2F, 0x1600)) << c.what;
    }
    if (c.kind == 0) {
      EXPECT_FALSE(Called(0x21, 0x3306)) << c.what;
    }
  }
}

TEST_F(PcSupportTest, IdleReleaseByKind) {
  struct Case {
    int kind;
    std::vector<std::pair<int, std::uint16_t>> calls;
  };
  const Case kCases[] = {
      {0, {{0x28, 0}}},      {1, {{0x15, 0x101A}, {0x15, 0x1000}, {0x15, 0x1025}}},
      {2, {{0x2F, 0x1680}}}, {3, {{0x2F, 0x1680}, {0x28, 0}}},
      {5, {{0x2F, 0x1680}}}, {6, {{0x28, 0}}},
  };
  for (const Case& c : kCases) {
    fakePc.calls.clear();
    door.terminal.multitasker = static_cast<std::uint8_t>(c.kind);
    qb::ReleaseTimeSlice();
    // The whole list is compared, so an extra, absent or reordered call fails as well.
    EXPECT_EQ(fakePc.calls, c.calls) << "kind " << c.kind;
  }
}

TEST_F(PcSupportTest, CursorShapeByAdapter) {
  struct Case {
    const char* what;
    std::uint16_t egaBx, equipment;
    int kind;
    std::uint16_t cursor;
  };
  constexpr Case kCases[] = {
      {"VGA colour", 0x0003, 0x0020, 3, 0x0E0F},
      {"EGA mono", 0x0103, 0x0030, 2, 0x0E0F},  // 16-line font answered
      {"CGA", 0x0010, 0x0020, 1, 0x0607},
      {"MDA", 0x0010, 0x0030, 0, 0x0C0D},
  };
  for (const Case& c : kCases) {
    fakePc.egaBx = c.egaBx;
    fakePc.equipment = c.equipment;
    EXPECT_EQ(qb::AdapterKind(), c.kind) << c.what;
    qb::CursorOn();
    // With a 16-line font the cursor takes the last two lines, 14 and 15, hence 0E0Fh. The CGA and
    // MDA rows expect fixed shapes although the fake would still answer 16.
    EXPECT_EQ(fakePc.cursor, c.cursor) << c.what;
  }
  qb::CursorOff();
  // Bit 5 of the start line hides the cursor.
  EXPECT_EQ(fakePc.cursor, 0x2000);
}

TEST(DoorExitStepTest, LocalEndLeavesTheLinkAloneAndShowsTheCursor) {
  ResetDoorAndConsole();
  door.caller.localMode = true;
  door.terminal.sessionLinkOpen = true;  // would be flushed and closed if touched
  qb::CursorOff();
  EXPECT_FALSE(con::CursorVisible());
  qb::DoorExitStep();
  EXPECT_TRUE(door.terminal.sessionLinkOpen);
  EXPECT_TRUE(con::CursorVisible());
  qb::DetectMultitasker();  // the platform is DOS 6.22
  EXPECT_EQ(door.terminal.multitasker, 5);
}

}  // namespace
