// The door's terminal layer through door_probe: the caller on COM1 (a pty
// read through a terminal emulator), the sysop at the local console (another
// pty). What each side receives, line editing and command stacking, the
// hang-up, the status row and the sysop's function keys, and the chat.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

const std::string kF1 = "\x1bOP", kF2 = "\x1bOQ", kF7 = "\x1b[18~", kF8 = "\x1b[19~",
                  kF10 = "\x1b[21~";

RunOptions Probe(std::vector<std::string> args, bool real_pauses = false) {
  RunOptions options;
  options.real_pauses = real_pauses;
  options.argv = {PROGRAM_door_probe};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.com1_on_pty = true;
  return options;
}

// Starts the probe and waits for its first prompt on the caller's side.
void Ready(Process& door) {
  ASSERT_TRUE(door.WaitForCallerBytes("READY\r\n> ")) << door.StderrBytes();
}

// The caller's bytes after the first prompt.
std::string AfterReady(Process& door) {
  const std::string& bytes = door.CallerBytes();
  const std::size_t at = bytes.find("READY\r\n> ");
  return at == std::string::npos ? bytes : bytes.substr(at + 9);
}

TEST(DoorOutput, CallerGetsExactTextAndColourBytes) {
  Process door(Probe({}));
  Ready(door);
  door.TypeRemote("COLOR\r");
  ASSERT_TRUE(door.WaitForCallerBytes("PLAIN\r\n> "));
  door.TypeRemote("GOTO\r");
  ASSERT_TRUE(door.WaitForCallerBytes("HERE"));
  door.TypeRemote("TEXT\r");
  ASSERT_TRUE(door.WaitForCallerBytes("N=42\r\n> "));
  EXPECT_EQ(AfterReady(door),
            "COLOR\r\n"
            "\x1b[1;37;44mBRIGHT\x1b[0;32mGREEN\x1b[1;5;31mBLINK\x1b[0mPLAIN\r\n> "
            "GOTO\r\n\x1b[12;5fHERE> TEXT\r\nN=42\r\n> ");

  // Both screens show the same text in the same colours.
  for (Screen* screen : {&door.Caller(), &door.Console()}) {
    // The console is drawn when the program waits, so it may trail the caller.
    ASSERT_TRUE(door.WaitUntil([&] {
      return screen->Contains("BRIGHTGREENBLINKPLAIN") && screen->Row(12).substr(4, 4) == "HERE";
    }));
    const int row = [&] {
      for (int r = 1; r <= 24; ++r)
        if (screen->Row(r).find("BRIGHT") != std::string::npos) return r;
      return 0;
    }();
    ASSERT_GT(row, 0);
    EXPECT_EQ(screen->Foreground(1, row), 15);
    EXPECT_EQ(screen->Background(1, row), 1);
    EXPECT_EQ(screen->Foreground(7, row), 2);
    EXPECT_EQ(screen->Background(7, row), 0);
    EXPECT_EQ(screen->Foreground(12, row), 12);
    EXPECT_TRUE(screen->Blink(12, row));
    EXPECT_EQ(screen->Foreground(17, row), 7);
    EXPECT_FALSE(screen->Blink(17, row));
    EXPECT_EQ(screen->Row(12).substr(4, 4), "HERE");
  }
}

TEST(DoorOutput, MonoLeavesTheConsoleGreyAndScreenOffShowsTheNotice) {
  Process door(Probe({"--mono", "--screen-off", "--title", "Mono Probe"}));
  Ready(door);
  door.TypeRemote("COLOR\r");
  ASSERT_TRUE(door.WaitForCallerBytes("\x1b[1;37;44mBRIGHT"));
  door.TypeRemote("CLS\r");
  ASSERT_TRUE(door.WaitForCallerBytes("\x1b[2J\x1b[H"));
  ASSERT_TRUE(door.WaitForConsole("Local screen mode turned off."));
  Screen& console = door.Console();
  EXPECT_EQ(console.Row(10), std::string(34, ' ') + "Mono Probe");
  EXPECT_EQ(console.Row(12), std::string(25, ' ') + "Local screen mode turned off.");
  EXPECT_FALSE(console.Contains("BRIGHT"));  // nothing of the session itself
  EXPECT_EQ(console.Foreground(36, 10), 7);  // MONO: the attribute never changed
  EXPECT_EQ(console.Background(36, 10), 0);
}

TEST(DoorInput, EchoBackspaceAndControlKeysInALine) {
  Process door(Probe({}));
  Ready(door);
  // Backspace on the empty line sends nothing; DEL is Backspace too; the
  // cursor keys' sequences are dropped whole; an ESC that begins no sequence
  // becomes a full stop; Ctrl-A is swallowed.
  door.TypeRemote("\bhex\x7flp\x1b[D\x1b[1;5C\x1bOA\x1b\x01!\r");
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:help.!\r\n> "));
  EXPECT_EQ(AfterReady(door), "hex\b \blp.!\r\nGOT:help.!\r\n> ");
  door.TypeLocal("sysop\r");  // the sysop types for the caller
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:sysop\r\n> "));
  ASSERT_TRUE(door.WaitForConsole("GOT:sysop"));
  // A local arrow key is dropped; the key read goes on to the caller's key.
  door.TypeRemote("KEY\r");
  ASSERT_TRUE(door.WaitForCallerBytes("PRESS:"));
  door.TypeLocal("\x1b[A");
  door.TypeRemote("z");
  ASSERT_TRUE(door.WaitForCallerBytes("PRESS:KEY:122\r\n> "));
}

TEST(DoorInput, CommandStacking) {
  Process door(Probe({}));
  Ready(door);
  door.TypeRemote("look;say hi\r");
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:say hi\r\n> "));
  door.TypeRemote("a;;b\r");
  // The empty command between the two ";" makes the next read take a line
  // from the keyboard; b waits on the stack.
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:a\r\n> "));
  door.TypeRemote("x\r");
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:b\r\n> "));
  EXPECT_EQ(AfterReady(door),
            "look;say hi\r\nGOT:look\r\n> say hi\r\nGOT:say hi\r\n> "
            "a;;b\r\nGOT:a\r\n> x\r\nGOT:x\r\n> b\r\nGOT:b\r\n> ");
}

TEST(DoorInput, HangUpEndsWithCodeZeroAndTheNotice) {
  Process door(Probe({}));
  Ready(door);
  door.HangUpCaller();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(door.Console().Contains("Carrier Dropped, returning to BBS."));
}

std::string Clock(Screen& console) { return console.Row(25).substr(73); }

TEST(StatusRow, LayoutClockAndTimeKeys) {
  Process door(Probe({"--status", "--minutes", "45", "--name", "JOHN DOE", "--title",
                      "Quorvan's Bar Probe", "--node", "3"},
                     true));
  Ready(door);
  Screen& console = door.Console();
  ASSERT_TRUE(door.WaitUntil([&] { return console.Row(25).size() >= 78; }));
  const std::string row = console.Row(25);
  EXPECT_EQ(row.substr(0, 9), "JOHN DOE ");
  EXPECT_EQ(row.substr(25, 28), "Quorvan's Bar Probe - Node 3");
  EXPECT_TRUE(Clock(console) == "44:60" || Clock(console) == "44:59") << row;
  EXPECT_EQ(console.Foreground(1, 25), 7);
  EXPECT_EQ(console.Background(1, 25), 1);
  EXPECT_EQ(console.Background(80, 25), 1);
  EXPECT_FALSE(door.Caller().Contains("JOHN"));  // the caller never sees it

  door.TypeLocal(kF7);
  EXPECT_TRUE(door.WaitUntil([&] { return Clock(console).substr(0, 3) == "49:"; }, 5000ms))
      << Clock(console);
  door.TypeLocal(kF8 + kF8);
  EXPECT_TRUE(door.WaitUntil([&] { return Clock(console).substr(0, 3) == "39:"; }, 5000ms))
      << Clock(console);
  // The clock runs: its seconds change while the door waits.
  const std::string before = Clock(console);
  EXPECT_TRUE(door.WaitUntil([&] { return Clock(console) != before; }, 3000ms));

  door.TypeLocal(kF1);
  ASSERT_TRUE(door.WaitForConsole("F1=Help Toggle"));
  EXPECT_EQ(console.Row(25).substr(0, 28), " F1=Help Toggle \xE2\x94\x82 F2=Chat ");
  door.TypeLocal(kF1);
  ASSERT_TRUE(door.WaitUntil([&] { return console.Row(25).substr(0, 8) == "JOHN DOE"; }, 5000ms));
  EXPECT_EQ(AfterReady(door), "");  // no key reached the line

  // The eject pauses half a second before the session ends.
  const auto ejected = std::chrono::steady_clock::now();
  door.TypeLocal(kF10);
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - ejected, 450ms);
  EXPECT_EQ(AfterReady(door), "\r\n\r\n\x1b[1;37m");
}

// The wakes of a door in a line read that nobody types into: one or two a
// second for the status row's clock (it still changes every second), not
// a poll every few milliseconds.
TEST(StatusRow, AWaitingDoorWakesOnlyForItsClock) {
  Process door(Probe({"--status", "--minutes", "45"}));
  Ready(door);
  Screen& console = door.Console();
  auto wakes = [&] {
    std::ifstream status("/proc/" + std::to_string(door.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return 0L;
  };
  ASSERT_TRUE(door.WaitUntil([&] { return console.Row(25).size() >= 78; }));
  const long before = wakes();
  std::vector<std::string> clocks{Clock(console)};
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 3200ms) {
    door.WaitUntil([&] { return Clock(console) != clocks.back(); }, 1500ms);
    if (Clock(console) != clocks.back()) clocks.push_back(Clock(console));
  }
  const long woken = wakes() - before;
  EXPECT_GE(clocks.size(), 4u);
  EXPECT_LT(woken, 30) << "wake-ups in 3.2 s";
  EXPECT_EQ(AfterReady(door), "");
}

TEST(StatusRow, TimeUsedUpEndsTheSession) {
  Process door(Probe({"--status", "--minutes", "5"}));
  Ready(door);
  door.TypeLocal(kF8);
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(AfterReady(door), "\r\n");
}

TEST(SysopChat, BothSidesTypeAndEscFromEitherEndsIt) {
  for (const bool callerEnds : {true, false}) {
    SCOPED_TRACE(callerEnds ? "caller's ESC" : "sysop's ESC");
    Process door(Probe({}));
    Ready(door);
    door.TypeLocal(kF2);
    ASSERT_TRUE(door.WaitForCaller("The SysOp would like to talk to you!"));
    door.TypeLocal("hi ");
    ASSERT_TRUE(door.WaitForCallerBytes("hi "));
    door.TypeRemote("yo ");
    ASSERT_TRUE(door.WaitForCallerBytes("\x1b[0;32myo "));
    door.TypeLocal("ok");
    ASSERT_TRUE(door.WaitForCallerBytes("\x1b[1;34mok"));
    ASSERT_TRUE(door.WaitForConsole("hi yo ok"));
    // The sysop's keyboard types UTF-8; the caller gets the one code page
    // 437 character.
    door.TypeLocal("\xC3\xA9");
    ASSERT_TRUE(door.WaitForCallerBytes("ok\x82"));
    ASSERT_TRUE(door.WaitForConsole("hi yo ok\xC3\xA9"));
    door.TypeLocal("\b");
    ASSERT_TRUE(door.WaitUntil(
        [&] { return door.Console().Row(door.Console().CursorRow()) == "hi yo ok"; }));
    for (Screen* screen : {&door.Caller(), &door.Console()}) {
      ASSERT_TRUE(door.WaitUntil([&] { return screen->Contains("hi yo ok"); }));
      int row = 0;
      for (int r = 1; r <= 24; ++r)
        if (screen->Row(r) == "hi yo ok") row = r;
      ASSERT_GT(row, 0);
      EXPECT_EQ(screen->Foreground(1, row), 10);
      EXPECT_EQ(screen->Foreground(4, row), 2);
      EXPECT_EQ(screen->Foreground(7, row), 9);
    }
    if (callerEnds) {
      door.TypeRemote("\x1b");
    } else {
      door.TypeLocal("\x1b");
    }
    // The chat's 3 reaches the waiting line read as a full stop.
    ASSERT_TRUE(door.WaitForCallerBytes("\x1b[0m."));
    door.TypeRemote("\r");
    ASSERT_TRUE(door.WaitForCallerBytes("GOT:.\r\n> "));
  }
}

}  // namespace
}  // namespace e2e
