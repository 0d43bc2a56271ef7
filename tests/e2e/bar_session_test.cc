// Bar sessions end to end: real QUORBAR nodes started by lordsim in one LORD
// directory, each caller on a COM1 pty of his own, the sysop's console on
// another. What the callers see, what stays on disk and how each node ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/harness.h"

namespace e2e {
namespace {

class BarSessionTest : public BarLordTest {
 protected:
  BarSessionTest() : BarLordTest(1) {}

  static int RowOf(Screen& screen, const std::string& needle) {
    for (int row = screen.rows(); row >= 1; --row) {
      if (screen.Row(row).find(needle) != std::string::npos) return row;
    }
    return 0;
  }

  std::string Today() {
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
           std::to_string(local.tm_year + 1900);
  }
};

TEST_F(BarSessionTest, TwoNodesMeetTalkAndLeave) {
  Visit("1", 0, "Mara");
  Visit("2", 1, "`%Tobin`0");  // a coded name: still left out of his own list
  auto one = Enter("1", "Mara");
  Screen& c1 = one->Caller();
  // The caller's terminal may not home the cursor on a clear: rows count
  // from the title.
  int top = RowOf(c1, "Quorvan's Bar - Halverine");
  ASSERT_GT(top, 0) << c1.Text();
  EXPECT_EQ(c1.Row(top), "       Quorvan's Bar - Halverine");
  EXPECT_EQ(c1.Foreground(8, top), 15);
  EXPECT_EQ(c1.Row(top + 3), "  When you enter the bar, you see the following");
  EXPECT_EQ(c1.Row(top + 4), "  people:");
  EXPECT_EQ(c1.Row(top + 6), "           Tobin");  // OUT.1 names the bar already
  EXPECT_EQ(RowOf(c1, "           Mara"), 0);

  auto two = Enter("2", "Tobin");
  Screen& c2 = two->Caller();
  top = RowOf(c2, "Quorvan's Bar - Halverine");
  ASSERT_GT(top, 0) << c2.Text();
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += "-=";
  EXPECT_EQ(c2.Row(top + 6), "           Mara");
  EXPECT_EQ(c2.Row(top + 7), "");
  EXPECT_EQ(c2.Row(top + 8), " Type %HELP  for assistance.");
  EXPECT_EQ(c2.Row(top + 9), rule + "-");
  EXPECT_EQ(c2.Foreground(1, top + 9), 10);
  // Mara's arrival was posted while Tobin was still outside the bar.
  EXPECT_EQ(c2.Row(top + 11), "Mara has entered the bar.");
  EXPECT_EQ(c2.Row(top + 12), "Tobin has entered the bar.");
  ASSERT_TRUE(one->WaitForCaller("Tobin has entered the bar."));

  // A chat line in its colours on the other caller's screen.
  TypeLine(*one, "hello there");
  ASSERT_TRUE(two->WaitForCaller("[Mara] hello there")) << c2.Text();
  const int row = RowOf(c2, "[Mara] hello there");
  EXPECT_EQ(c2.Foreground(1, row), 10);
  EXPECT_EQ(c2.Foreground(2, row), 2);
  EXPECT_EQ(c2.Foreground(6, row), 10);
  EXPECT_EQ(c2.Foreground(8, row), 15);
  ASSERT_TRUE(one->WaitForCaller("[Mara] hello there"));  // his own line, at his next poll

  TypeLine(*two, "%Act waves");
  ASSERT_TRUE(one->WaitForCaller("Tobin waves")) << c1.Text();

  TypeLine(*one, "%list");
  // The screen may scroll while the list comes: find the heading anew.
  ASSERT_TRUE(one->WaitUntil([&] {
    const int heading = RowOf(c1, "People in the Bar");
    return heading > 0 && c1.Row(heading + 3) == "  -=-=-=-=-=-=-=-=-=-";
  })) << c1.Text();
  EXPECT_EQ(c1.Row(RowOf(c1, "People in the Bar") + 2), "           Tobin");

  TypeLine(*one, "%HELP");
  ASSERT_TRUE(one->WaitForCaller("<MORE>"));
  const int help = RowOf(c1, "Help with chat commands");
  EXPECT_EQ(c1.Row(help), "    Help with chat commands");
  EXPECT_EQ(c1.Row(help + 3), "       %QUIT -  Leave Quorvan's Bar");
  EXPECT_EQ(c1.Row(help + 9), "       %WHIS -  Whisper something");
  EXPECT_EQ(c1.Foreground(1, RowOf(c1, "<MORE>")), 2);
  one->TypeRemote("x");
  // The prompt is erased where the local console had it (the caller's
  // terminal is told the same position).
  ASSERT_TRUE(one->WaitUntil([&] { return !one->Console().Contains("<MORE>"); }));

  TypeLine(*two, "%quit");
  ASSERT_TRUE(two->WaitForCaller("Quorvin says as you leave."));
  EXPECT_TRUE(c2.Contains("You wave good bye to your friends as you leave the bar."));
  EXPECT_TRUE(c2.Contains("\"Come back soon,\" Quorvin says as you leave."));
  ASSERT_TRUE(two->WaitForCaller("<MORE>"));
  two->TypeRemote(" ");
  EXPECT_EQ(two->WaitForExit(), 0);
  // The sysop's terminal is left clean: colours reset, the cursor shown on a
  // new row below the status row (which scrolled up one), where the shell's
  // prompt will come.
  Screen& console2 = two->Console();
  EXPECT_TRUE(two->ConsoleBytes().ends_with(
      "\x1b[0m\x1b[?7h\x1b[25;1H\r\r\n\x1b[?25h\x1b[0 q"));  // CR LF through the pty
  EXPECT_TRUE(console2.CursorVisible());
  EXPECT_EQ(console2.CursorRow(), 25);
  EXPECT_EQ(console2.CursorColumn(), 1);
  EXPECT_EQ(console2.Row(25), "");
  EXPECT_NE(console2.Row(24).find("Quorvan's Bar v 1.1 - Node"), std::string::npos)
      << console2.Text();
  EXPECT_FALSE(Exists(lord_ / "NACT2.DAT"));
  EXPECT_FALSE(Exists(lord_ / "OUT.1"));
  EXPECT_TRUE(Exists(lord_ / "OUT.0"));
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  ASSERT_TRUE(one->WaitForCaller("Tobin has left the bar."));
  EXPECT_FALSE(c2.Contains("Tobin has left the bar."));
}

TEST_F(BarSessionTest, WhispersReachOnlyTheirTarget) {
  Visit("1", 0, "Mara");
  Visit("2", 1, "Tobin");
  Visit("150", 2, "`2Velda");
  auto one = Enter("1", "Mara");
  auto two = Enter("2", "Tobin");
  // Node 150 is beyond the nodes lines are posted to: not even its own
  // arrival reaches it.
  auto far = Start("150");
  ASSERT_TRUE(far->WaitForCaller("for assistance.", 20000ms));

  TypeLine(*one, "%wHiS vELDA meet me at dawn");
  ASSERT_TRUE(far->WaitForCaller("[Mara Whispering]:  meet me at dawn")) << far->Caller().Text();
  EXPECT_TRUE(one->WaitForCaller("[Mara Whispering]:  meet me at dawn"));  // his own copy

  TypeLine(*one, "%WHIS nobody hi");
  ASSERT_TRUE(one->WaitForCaller("That user is not in the bar."));

  TypeLine(*one, "after the whispers");
  ASSERT_TRUE(two->WaitForCaller("[Mara] after the whispers"));
  EXPECT_FALSE(two->Caller().Contains("dawn"));
  EXPECT_FALSE(two->Caller().Contains("nobody"));
  EXPECT_FALSE(far->Caller().Contains("nobody"));
}

TEST_F(BarSessionTest, CleanModeSendsTheSameFilteredTextToEveryone) {
  Visit("1", 0, "Mara", /*clean=*/true);
  Visit("2", 1, "Tobin");
  Visit("3", 2, "Velda");
  auto one = Enter("1", "Mara");
  auto two = Enter("2", "Tobin");
  auto three = Enter("3", "Velda");
  TypeLine(*one, "damn it, damn it");
  for (Process* node : {one.get(), two.get(), three.get()}) {
    ASSERT_TRUE(node->WaitForCaller("[Mara] Darn it, damn it")) << node->Caller().Text();
  }
  // Another player's text is his own business: Tobin has clean mode off.
  TypeLine(*two, "damn");
  ASSERT_TRUE(one->WaitForCaller("[Tobin] damn"));
}

TEST_F(BarSessionTest, MissingConfigurationShowsTheProblemScreenOnly) {
  Visit("1", 0, "Mara");
  std::remove((lord_ / "QUORBAR.dat").c_str());
  auto one = Start("1");
  EXPECT_EQ(one->WaitForExit(), 0);
  EXPECT_TRUE(one->Console().Contains("PROBLEM!!"));
  EXPECT_TRUE(one->Console().Contains("Please run QUORBAR CONFIG to configure."));
  EXPECT_EQ(one->CallerBytes(), "");
  EXPECT_TRUE(Exists(lord_ / "OUT.0"));
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.daX"));
}

TEST_F(BarSessionTest, MissingNodeInfoIsRunTimeError2InTheLog) {
  Visit("1", 0, "Mara");
  std::remove((lord_ / "INFO.1").c_str());
  auto one = Start("1");
  EXPECT_EQ(one->WaitForExit(20000ms), 2);
  const std::regex entry(
      " \r\nError Log Generated by Quorvan's Bar\r\nDate : " + Today() +
      "\r\nRun-time error occurred\r\nExitcode = 2\r\nDOS ERROR      :File not found\r\n"
      "Address of error:\r\n  Segment: [0-9A-F]{4}\r\n  Offset:  [0-9A-F]{4}\r\n-{48}\r\n");
  const std::string log = ReadFile(lord_ / "QUORBAR.ERR");
  EXPECT_TRUE(std::regex_match(log, entry)) << log;
  EXPECT_TRUE(one->Console().Contains("Exitcode = 2"));
  EXPECT_FALSE(one->Console().Contains("Runtime error"));  // the entry replaces the report
  EXPECT_TRUE(Exists(lord_ / "OUT.0"));  // no player number: nobody's file removed
}

TEST_F(BarSessionTest, DataDirectoryThatCannotBeCreatedIsError3) {
  Visit("1", 0, "Mara");
  std::string dos = "C:" + lord_.path() + "\\missing\\";
  for (char& c : dos) c = c == '/' ? '\\' : c;
  WriteFile(lord_ / "QUORBAR.dat", CrLf({"C:\\", dos}));
  auto one = Start("1");
  EXPECT_EQ(one->WaitForExit(20000ms), 3);
  EXPECT_NE(
      ReadFile(lord_ / "QUORBAR.ERR").find("Exitcode = 3\r\nDOS ERROR      :Path not found\r\n"),
      std::string::npos);
  EXPECT_FALSE(Exists(lord_ / "OUT.0"));  // the player number was read: his file goes
}

// A RAM drive the node's environment does not map: the run-time error's
// console report names the setting to make under the file; the log keeps
// its fixed lines.
TEST_F(BarSessionTest, UnmappedRamDriveNamesItsSetting) {
  Visit("1", 0, "Mara");
  WriteFile(lord_ / "QUORBAR.dat", CrLf({"C:\\", "D:\\"}));
  auto one = Start("1");
  EXPECT_EQ(one->WaitForExit(20000ms), 3);
  EXPECT_TRUE(one->Console().Contains("File: D:\\")) << one->Console().Text();
  EXPECT_TRUE(
      one->Console().Contains("D: is not set up: set QUORBAR_DRIVE_D to its host directory"))
      << one->Console().Text();
  const std::string log = ReadFile(lord_ / "QUORBAR.ERR");
  EXPECT_NE(log.find("Exitcode = 3\r\nDOS ERROR      :Path not found\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("QUORBAR_DRIVE"), std::string::npos);
}

// A data directory without its closing backslash is read as other builds
// read it, a prefix of the chat files' names, and the console says so.
TEST_F(BarSessionTest, DataDirectoryWithoutItsBackslashIsWarnedOf) {
  Visit("1", 0, "Mara");
  std::string dos = "C:" + lord_.path() + "\\chat";
  for (char& c : dos) c = c == '/' ? '\\' : c;
  WriteFile(lord_ / "QUORBAR.dat", CrLf({"C:\\", dos}));
  RunOptions options;
  options.argv = {LORDSIM_BINARY, "run", lord_.path(), "--node", "1", "--quorbar", QUORBAR_BINARY};
  options.com1_on_pty = true;
  options.console_on_pty = false;  // plain text: every line the console got
  auto one = std::make_unique<Process>(options);
  ASSERT_TRUE(one->WaitForCaller("Mara has entered the bar.", 20000ms)) << one->ConsoleBytes();
  EXPECT_NE(one->ConsoleBytes().find(
                "WARNING: The data directory in QUORBAR.dat lacks its closing backslash;"),
            std::string::npos)
      << one->ConsoleBytes();
  EXPECT_TRUE(Exists(lord_ / "chatNACT1.RUN"));  // the node's guard, named with the prefix
  one->HangUpCaller();
  EXPECT_EQ(one->WaitForExit(), 0);
}

TEST_F(BarSessionTest, CallerHangingUpWhileIdleFreesTheNode) {
  Visit("1", 0, "Mara");
  auto one = Enter("1", "Mara");
  ASSERT_TRUE(one->WaitForCaller("-=-=-"));
  one->HangUpCaller();
  EXPECT_EQ(one->WaitForExit(1500ms), 0);
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  EXPECT_TRUE(Exists(lord_ / "OUT.0"));  // LORD takes over from here
}

TEST_F(BarSessionTest, BreakKeyAtTheConsoleIsATermination) {
  Visit("1", 0, "Mara");
  auto one = Enter("1", "Mara", true);
  one->TypeLocal("\x03");
  // The termination lines stay on screen for a second.
  ASSERT_TRUE(one->WaitForConsole("Program Termination"));
  const auto shown = std::chrono::steady_clock::now();
  EXPECT_EQ(one->WaitForExit(), 255);
  EXPECT_GE(std::chrono::steady_clock::now() - shown, 900ms);
  EXPECT_EQ(ReadFile(lord_ / "QUORBAR.ERR"),
            " \r\nError Log Generated by Quorvan's Bar\r\nDate : " + Today() +
                "\r\nProgram Termination\r\n255\r\n");
  EXPECT_TRUE(one->Console().Contains("Program Termination"));
  EXPECT_FALSE(Exists(lord_ / "OUT.0"));
  EXPECT_FALSE(one->CallerBytes().find("Program Termination") != std::string::npos);
}

// The host's signals end a node as the line and the keys do: SIGHUP and
// SIGTERM as a caller who hung up (LORD takes over), SIGINT as the break key.
struct SignalCase {
  const char* name;
  int signal_number;
  int code;
  bool hang_up;
};

class BarSignalTest : public BarSessionTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(BarSignalTest, EndsTheNodeAsAHangUpOrTheBreakKey) {
  const SignalCase& c = GetParam();
  Visit("1", 0, "Mara");
  auto one = Enter("1", "Mara");
  ASSERT_TRUE(one->WaitForCaller("-=-=-"));
  one->Signal(c.signal_number);
  EXPECT_EQ(one->WaitForExit(5000ms), c.code) << one->Console().Text();
  EXPECT_EQ(Exists(lord_ / "OUT.0"), c.hang_up);
  EXPECT_EQ(Exists(lord_ / "QUORBAR.ERR"), !c.hang_up);
  EXPECT_EQ(one->Console().Contains("Program Termination"), !c.hang_up);
}

INSTANTIATE_TEST_SUITE_P(Signals, BarSignalTest,
                         ::testing::Values(SignalCase{"HangUp", SIGHUP, 0, true},
                                           SignalCase{"Termination", SIGTERM, 0, true},
                                           SignalCase{"Interrupt", SIGINT, 255, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(BarSessionTest, NodeArgumentNamesTheFilesAsTyped) {
  Visit("01", 0, "Mara");
  Lordsim({"player", lord_.path(), "--record", "5", "--name", "Other"});
  Lordsim({"online", lord_.path(), "--node", "1", "--record", "5"});
  auto one = Start("01");
  ASSERT_TRUE(one->WaitForCaller("for assistance.", 20000ms)) << one->Caller().Text();
  EXPECT_TRUE(Exists(lord_ / "RESCAN1.NOW"));  // node 1 is present through INFO.1
  // No arrival of its own comes back to show that the node reads keys now.
  TypeLine(*one, "%quit");
  ASSERT_TRUE(one->WaitForCaller("<MORE>"));
  one->TypeRemote("\r");
  EXPECT_EQ(one->WaitForExit(), 0);
  EXPECT_FALSE(Exists(lord_ / "OUT.0"));
  // Lines went to node 1's file, which the player on node 01 never reads.
  EXPECT_EQ(ReadFile(lord_ / "NACT1.DAT"),
            CrLf({"`%Mara `%has entered the bar.", "`%Mara `%has left the bar."}));
  EXPECT_FALSE(Exists(lord_ / "NACT01.DAT"));
}

// A console whose writes the system refuses (its output on a full device)
// ends the session at its first wait, in the door's start-up, with the disk
// write error, handled as every run-time error is: its entry in QUORBAR.ERR.
TEST_F(BarSessionTest, ConsoleThatRefusesWritesIsRunTimeError101) {
  Visit("1", 0, "Mara");
  RunOptions options;
  options.argv = {"/bin/sh",    "-c",           "exec \"$@\" >/dev/full",
                  "sh",         LORDSIM_BINARY, "run",
                  lord_.path(), "--node",       "1",
                  "--quorbar",  QUORBAR_BINARY};
  options.com1_on_pty = true;
  Process one(options);
  EXPECT_EQ(one.WaitForExit(20000ms), 101) << one.StderrBytes();
  const std::string log = ReadFile(lord_ / "QUORBAR.ERR");
  EXPECT_NE(log.find("\r\nExitcode = 101\r\nI/O ERROR      :Disk write error\r\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(one.Caller().Contains("has entered the bar."));
}

// The sysop's keyboard types UTF-8: "é" is one key, code page 437's 82h,
// which a line of the bar keeps, as it keeps every letter and sign of the
// PC's set; the euro sign, outside the code page, is one "?"; a control
// code is a full stop.
// (Node 01 posts to node 1's file, which no player reads, so the line stays
// there.)
TEST_F(BarSessionTest, SysopsUtf8KeysAreOneKeyEach) {
  Visit("01", 0, "Mara");
  Lordsim({"player", lord_.path(), "--record", "5", "--name", "Other"});
  Lordsim({"online", lord_.path(), "--node", "1", "--record", "5"});
  auto one = Start("01");
  ASSERT_TRUE(one->WaitForCaller("for assistance.", 20000ms)) << one->Caller().Text();
  for (int attempt = 0; attempt < 20; ++attempt) {
    const std::size_t from = one->CallerBytes().size();
    one->TypeLocal("q");  // typed until the node reads the line
    if (one->WaitUntil([&] { return one->CallerBytes().find('q', from) != std::string::npos; },
                       1000ms))
      break;
  }
  one->TypeLocal("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\x07\r");
  ASSERT_TRUE(one->WaitForCallerBytes("\x82t\x82 ?.\r\n")) << one->Caller().Text();
  TypeLine(*one, "%quit");
  ASSERT_TRUE(one->WaitForCaller("<MORE>")) << one->Caller().Text() << one->Console().Text();
  one->TypeRemote("\r");
  EXPECT_EQ(one->WaitForExit(), 0);
  const std::string posted = ReadFile(lord_ / "NACT1.DAT");
  EXPECT_NE(posted.find("] `%q\x82t\x82 ?.\r\n"), std::string::npos) << posted;
}

}  // namespace
}  // namespace e2e
