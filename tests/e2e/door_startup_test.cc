// Door start-up through door_start_probe, the real DoorStart in a program of
// its own: the local logon typed at the console, a DOOR.SYS caller on COM1
// whose terminal answers the RIP probe (or stays silent, or hangs up during
// it), the start-up errors, and the multitasker line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

const std::string kRipQuery = "\x1b[!";

// A LORD directory with NODE1.DAT of these lines.
struct Node {
  TempDir dir;
  explicit Node(const std::vector<std::string>& control_lines) {
    WriteFile(dir / "NODE1.DAT", CrLf(control_lines));
  }
  RunOptions Probe(const std::vector<std::string>& args, bool com1 = false) const {
    RunOptions options;
    options.argv = {PROGRAM_door_start_probe};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    options.com1_on_pty = com1;
    return options;
  }
};

// DOOR.SYS of a caller on COM1 at 38400 with 45 minutes and this graphics line.
std::string DoorSys(const std::string& graphics) {
  return CrLf({"COM1:",      "38400", "8", "1", "38400", "Y", "Y", "Y", "Y",  "Ford Prefect",
               "Betelgeuse", "",      "",  "",  "50",    "1", "",  "",  "45", graphics});
}

const std::vector<std::string> kLocalControl = {"; local node", "BBSTYPE LOCAL", "SYSOPFIRST Mary",
                                                "SYSOPLAST Quorvan"};
const std::string kNamePrompt = "Please enter your name below (or leave blank for Mary Quorvan):";

TEST(DoorStartLocal, LogonBoxAndAnswers) {
  struct Case {
    std::vector<std::string> answers;
    bool asks_last_name;
    std::string name;
  };
  const Case kCases[] = {
      {{"mary ann smith"}, false, "NAME=MARY|ANNSMITH"},
      {{""}, false, "NAME=MARY|QUORVAN"},
      {{"john", ""}, true, "NAME=JOHN|"},
      {{"john", "van  dyke"}, true, "NAME=JOHN|VAN  DYKE"},
      {{" lee van"}, false, "NAME=|LEEVAN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Node node(kLocalControl);
    Process door(node.Probe({}));
    ASSERT_TRUE(door.WaitForConsole(kNamePrompt)) << door.Console().Text();
    const Screen& console = door.Console();
    EXPECT_EQ(
        console.Row(2), "┌" + [] {
          std::string rule;
          for (int i = 0; i < 31; ++i) rule += "─";
          return rule;
        }() + "┐");
    EXPECT_EQ(console.Row(3), "│          Local Logon          │");
    EXPECT_EQ(console.Row(7), ">");
    door.TypeLocal(c.answers[0] + "\r");
    if (c.asks_last_name) {
      ASSERT_TRUE(door.WaitForConsole("Please enter your last name:"));
      door.TypeLocal(c.answers[1] + "\r");
    }
    ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text();
    EXPECT_EQ(door.Console().Contains("Please enter your last name:"), c.asks_last_name);
    EXPECT_TRUE(door.Console().Contains(c.name)) << door.Console().Text();
    EXPECT_TRUE(door.Console().Contains("GRAPHICS=3"));
    EXPECT_TRUE(door.Console().Contains("LOCAL=1"));
    EXPECT_TRUE(door.Console().Contains("MINUTES=120"));
    EXPECT_TRUE(door.Console().Contains("COM=0 BAUD=0"));
    EXPECT_FALSE(door.Console().Contains("Checking for RIP"));
    door.TypeLocal("bye\r");
    ASSERT_TRUE(door.WaitForConsole("GOT:bye"));
    EXPECT_EQ(door.WaitForExit(), 0);
  }
}

TEST(DoorStartLocal, MultitaskerLineWithAndWithoutW) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
    std::string multi;
  };
  const Case kCases[] = {
      {{"/L"}, "Dos 5.0+ Detected", "MULTI=6"},
      {{"/L", "/W"}, "Dos 5.0 with Network Detected", "MULTI=5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Node node({"BBSTYPE DOORSYS"});  // /L runs the local logon all the same
    Process door(node.Probe(c.args));
    ASSERT_TRUE(door.WaitForConsole(">"));
    door.TypeLocal("\r");
    ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text();
    EXPECT_TRUE(door.Console().Contains(c.line));
    EXPECT_TRUE(door.Console().Contains(c.multi));
    door.TypeLocal("x\r");
    EXPECT_EQ(door.WaitForExit(), 0);
  }
}

TEST(DoorStartLocal, NodeFromTheFirstArgumentAndRipSwitch) {
  Node node(kLocalControl);
  Process door(node.Probe({"7", "/L", "/R"}));
  ASSERT_TRUE(door.WaitForConsole(kNamePrompt));
  door.TypeLocal("\r");
  ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text();
  EXPECT_TRUE(door.Console().Contains("NODE=7"));
  EXPECT_TRUE(door.Console().Contains("GRAPHICS=5"));
  door.TypeLocal("x\r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(DoorStartRemote, RipTerminalAnswersTheProbe) {
  Node node({"BBSTYPE DOORSYS"});
  WriteFile(node.dir / "DOOR.SYS", DoorSys("GR"));
  Process door(node.Probe({}, true));
  ASSERT_TRUE(door.WaitForCallerBytes(kRipQuery)) << door.StderrBytes();
  // The identification, then one more character that the probe takes away.
  door.TypeRemote("RIPSCRIP015400!");
  ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text();
  EXPECT_TRUE(door.Console().Contains("Checking for RIP"));
  EXPECT_TRUE(door.Console().Contains("Rip Detected"));
  EXPECT_TRUE(door.Console().Contains("GRAPHICS=5"));
  EXPECT_TRUE(door.Console().Contains("NAME=FORD|PREFECT"));
  EXPECT_TRUE(door.Console().Contains("LOCAL=0"));
  EXPECT_TRUE(door.Console().Contains("MINUTES=45"));
  EXPECT_TRUE(door.Console().Contains("COM=1 BAUD=38400"));
  const std::string& sent = door.CallerBytes();
  EXPECT_EQ(sent.find("\x1b[0;30m\r\n\x1b[!"), 0u) << sent;
  EXPECT_EQ(sent.find("\x1b[44m"), std::string::npos);  // no status colours at level 5
  door.TypeRemote("hi\r");
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:hi\r\n"));
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(DoorStartRemote, SilentAnsiTerminal) {
  Node node({"BBSTYPE DOORSYS"});
  WriteFile(node.dir / "DOOR.SYS", DoorSys("GR"));
  Process door(node.Probe({}, true));
  ASSERT_TRUE(door.WaitForCallerBytes(kRipQuery));
  // The probe waits 222 ms and then 667 passes of 2 ms for an answer: 1.556 s
  // from the query to the line end that closes it, not more.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(door.WaitUntil([&] {
    const std::string& sent = door.CallerBytes();
    return sent.find("\r\n", sent.find(kRipQuery)) != std::string::npos;
  }));
  const auto probe_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - asked)
                            .count();
  EXPECT_GE(probe_ms, 1540);
  EXPECT_LE(probe_ms, 1556 + 150);
  ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text();
  EXPECT_TRUE(door.Console().Contains("Checking for RIP"));
  EXPECT_FALSE(door.Console().Contains("Rip Detected"));
  EXPECT_TRUE(door.Console().Contains("GRAPHICS=3"));
  // An ANSI caller gets the status colours: a blue background.
  EXPECT_NE(door.CallerBytes().find("\x1b[44m"), std::string::npos) << door.CallerBytes();
  ASSERT_TRUE(door.WaitUntil([&] { return door.Caller().Contains("READY"); }));
  door.TypeRemote("x\r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// The caller's port as the BBS left it, through the FOSSIL: the extended
// FOSSIL is neither initialised nor given a speed, and the session runs on it.
TEST(DoorStartRemote, ExtendedFossilUsesThePortAsTheBbsLeftIt) {
  Node node({"BBSTYPE DOORSYS", "XFOSSIL"});
  WriteFile(node.dir / "DOOR.SYS", DoorSys("RIP"));
  Process door(node.Probe({}, true));
  ASSERT_TRUE(door.WaitUntil([&] { return door.Caller().Contains("READY"); }))
      << door.Console().Text();
  EXPECT_TRUE(door.Console().Contains("Quorvan Serial Stand-in FOSSIL")) << door.Console().Text();
  EXPECT_FALSE(door.Console().Contains("Carrier Dropped"));
  door.TypeRemote("hi\r");
  ASSERT_TRUE(door.WaitForCallerBytes("GOT:hi\r\n")) << door.Console().Text();
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(DoorStartRemote, RipInDoorSysSkipsTheProbe) {
  Node node({"BBSTYPE DOORSYS"});
  WriteFile(node.dir / "DOOR.SYS", DoorSys("RIP"));
  Process door(node.Probe({}, true));
  ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text();
  EXPECT_TRUE(door.Console().Contains("GRAPHICS=5"));
  EXPECT_FALSE(door.Console().Contains("Checking for RIP"));
  EXPECT_EQ(door.CallerBytes().find(kRipQuery), std::string::npos);
  door.TypeRemote("x\r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST(DoorStartRemote, CallerHangsUpDuringTheProbe) {
  Node node({"BBSTYPE DOORSYS"});
  WriteFile(node.dir / "DOOR.SYS", DoorSys("GR"));
  Process door(node.Probe({}, true));
  ASSERT_TRUE(door.WaitForCallerBytes(kRipQuery));
  door.HangUpCaller();
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(door.Console().Contains("Carrier Dropped, returning to BBS."))
      << door.Console().Text();
  EXPECT_FALSE(door.Console().Contains("READY"));
}

// A BBS on Linux: door32.sys in lower case with LF line ends, the caller on
// COM1; a silent ANSI terminal.
TEST(DoorStartRemote, Door32CallerOnASerialPort) {
  Node node({"BBSTYPE DOOR32"});
  WriteFile(node.dir / "door32.sys",
            "1\n1\n38400\nHarbour BBS\n4\nArthur Dent\nArthur\n20\n33\n1\n3\n");
  Process door(node.Probe({}, true));
  ASSERT_TRUE(door.WaitForConsole("READY")) << door.Console().Text() << door.StderrBytes();
  EXPECT_TRUE(door.Console().Contains("Opening \"DOOR32.SYS\"."));
  EXPECT_TRUE(door.Console().Contains("NAME=ARTHUR|DENT"));
  EXPECT_TRUE(door.Console().Contains("LOCAL=0"));
  EXPECT_TRUE(door.Console().Contains("MINUTES=33"));
  EXPECT_TRUE(door.Console().Contains("COM=1 BAUD=38400"));
  EXPECT_TRUE(door.Console().Contains("GRAPHICS=3"));
  door.TypeRemote("x\r");
  EXPECT_EQ(door.WaitForExit(), 0);
}

// Comm type 2 hands over a socket; a descriptor that is anything else ends
// the start-up with what it is, instead of reading some other stream.
TEST(DoorStartErrors, Door32DescriptorThatIsNoSocket) {
  struct Case {
    std::string descriptor, what;
  };
  const Case kCases[] = {
      {"2", "descriptor 2 is a pipe"},      // the harness's standard error
      {"0", "descriptor 0 is a terminal"},  // the console
      {"5", "descriptor 5 is not open"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.descriptor);
    Node node({"BBSTYPE DOOR32"});
    WriteFile(node.dir / "DOOR32.SYS",
              CrLf({"2", c.descriptor, "38400", "Harbour BBS", "4", "Arthur Dent"}));
    Process door(node.Probe({}, true));
    EXPECT_EQ(door.WaitForExit(), 0);
    EXPECT_TRUE(door.Console().Contains("The caller's link did not open: " + c.what))
        << door.Console().Text();
    EXPECT_FALSE(door.Console().Contains("READY"));
    EXPECT_TRUE(door.CallerBytes().empty());
  }
}

// Milliseconds from now until the program ends (-1 when it does not).
long long MillisToExit(Process& program) {
  const auto from = std::chrono::steady_clock::now();
  if (program.WaitForExit() < 0) return -1;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               from)
      .count();
}

// The message stays on screen for its two seconds (the other tests skip the
// pause).
TEST(DoorStartErrors, MissingDropFile) {
  Node node({"BBSTYPE DOORSYS"});
  RunOptions options = node.Probe({}, true);
  options.real_pauses = true;
  Process door(options);
  ASSERT_TRUE(door.WaitForConsole("ERROR: Cannot load DOOR.SYS")) << door.Console().Text();
  EXPECT_GE(MillisToExit(door), 1900);
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_TRUE(door.Console().Contains("Opening \"DOOR.SYS\"."));
  EXPECT_TRUE(door.Console().Contains("ERROR: Cannot load DOOR.SYS")) << door.Console().Text();
  // The screen is drawn on the terminal, so the four bells come as a count.
  const std::string& drawn = door.ConsoleBytes();
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\a'), 4);
  EXPECT_TRUE(door.CallerBytes().empty());
}

TEST(DoorStartErrors, MissingControlFileAndInvalidType) {
  {
    TempDir empty;
    RunOptions options;
    options.argv = {PROGRAM_door_start_probe, "NODE4.DAT"};
    options.cwd = empty.path();
    Process door(options);
    EXPECT_EQ(door.WaitForExit(), 0);
    EXPECT_TRUE(door.Console().Contains("ERROR: Configuration file, NODE4.DAT, is missing!"))
        << door.Console().Text();
  }
  {
    Node node({"BBSTYPE MAXIMUS"});
    Process door(node.Probe({}));
    EXPECT_EQ(door.WaitForExit(), 0);
    EXPECT_TRUE(door.Console().Contains("ERROR: Invalid parameter")) << door.Console().Text();
  }
}

// After the fixed text, each start-up error names what to fix: the file
// and the keyword with what it takes, the switch as typed, the drop file's
// host path and the system's reason, the drive setting to make.
TEST(DoorStartErrors, EachErrorNamesItsFix) {
  struct Case {
    std::vector<std::string> control;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string error;
    std::string fix;  // after the node's host directory, when it starts with '/'
  };
  const Case kCases[] = {
      {{"BBSTYPE DOOR33"},
       {},
       {},
       "ERROR: Invalid parameter",
       "NODE1.DAT: BBSTYPE DOOR33 is not a drop-file type (LOCAL, DOORSYS, DOOR32, DORINFO1, ...)"},
      {{"BBSTYPE LOCAL", "telnet maybe"},
       {},
       {},
       "ERROR: Invalid parameter",
       "NODE1.DAT: TELNET MAYBE is not ON, OFF or AUTO"},
      {{"CONNECT 70000"},
       {},
       {},
       "ERROR: Invalid parameter",
       "NODE1.DAT: CONNECT 70000 is not [host:]port with a port from 1 to 65535"},
      {{"STATUS MAYBE"},
       {},
       {},
       "ERROR: Invalid parameter",
       "NODE1.DAT: STATUS MAYBE is not ON or OFF"},
      {{"BBSTYPE LOCAL"},
       {"/tmaybe"},
       {},
       "ERROR: Invalid parameter",
       "/tmaybe on the command line: TELNET MAYBE is not ON, OFF or AUTO"},
      {{"BBSTYPE DOOR32"},
       {},
       {},
       "ERROR: Cannot load DOOR32.SYS",
       "/DOOR32.SYS: No such file or directory"},
      {{"BBSTYPE DOORSYS", "BBSDROP Q:\\NODE1"},
       {},
       {},
       "ERROR: Cannot load DOOR.SYS",
       "Q: is not set up: set QUORBAR_DRIVE_Q to its host directory"},
      {{"BBSTYPE DOORSYS", "BBSDROP Q:\\NODE1"},
       {},
       {{"QUORBAR_DRIVE_Q", "/nonexistent/q"}},
       "ERROR: Cannot load DOOR.SYS",
       "Q: is QUORBAR_DRIVE_Q=/nonexistent/q, which does not exist"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fix);
    Node node(c.control);
    RunOptions options = node.Probe(c.args);
    options.console_on_pty = false;
    options.env = c.env;
    Process door(options);
    EXPECT_EQ(door.WaitForExit(), 0);
    const std::string fix = c.fix[0] == '/' && c.args.empty() ? node.dir.path() + c.fix : c.fix;
    // The fixed text as ever, then the line that names the fix (the plain
    // console wraps it at 80 columns).
    std::string shown;
    for (char ch : door.ConsoleBytes()) {
      if (ch != '\r' && ch != '\n') shown += ch;
    }
    EXPECT_NE(shown.find(c.error + "\a\a" + fix), std::string::npos) << door.ConsoleBytes();
  }
}

TEST(DoorStartErrors, LinkThatDoesNotOpen) {
  const std::string kFossil = "Fossil was not initialized properly! You should change to INTERNAL";
  const std::string kDigi = "DigiDriver was not initialized properly!";
  struct Case {
    std::vector<std::string> drivers;
    std::string shown, not_shown;
  };
  const Case kCases[] = {
      {{}, "", kFossil},
      {{"FOSSIL"}, kFossil, kDigi},
      {{"DIGI"}, kDigi, kFossil},
      {{"DIGI", "FOSSIL"}, kFossil, kDigi},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shown);
    std::vector<std::string> control = {"BBSTYPE DOORSYS"};
    control.insert(control.end(), c.drivers.begin(), c.drivers.end());
    Node node(control);
    WriteFile(node.dir / "DOOR.SYS", DoorSys("GR"));
    RunOptions options = node.Probe({});
    options.env["QUORBAR_COM1"] = node.dir / "no-such-tty";
    // One case proves the message's three seconds; the others skip them.
    options.real_pauses = c.drivers == std::vector<std::string>{"FOSSIL"};
    Process door(options);
    if (options.real_pauses) {
      ASSERT_TRUE(door.WaitForConsole("communications routines.")) << door.Console().Text();
      EXPECT_GE(MillisToExit(door), 2900);
    }
    EXPECT_EQ(door.WaitForExit(), 0);
    const Screen& console = door.Console();
    // After the driver's display, a line that tells the sysop what to set
    // (it may wrap: compared without blanks and row ends).
    auto flat = [](std::string text) {
      std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });
      return text;
    };
    const std::size_t reason = flat(console.Text())
                                   .find(flat("COM1: " + (node.dir / "no-such-tty") +
                                              " did not open: No such file or directory (set "
                                              "QUORBAR_COM1 to the caller's line)."));
    ASSERT_NE(reason, std::string::npos) << console.Text();
    EXPECT_LT(flat(console.Text()).find(flat(c.shown)), reason);
    if (!c.shown.empty()) {
      EXPECT_TRUE(console.Contains(c.shown)) << console.Text();
    }
    if (c.shown == kFossil) {
      EXPECT_TRUE(console.Contains("communications routines."));
    }
    EXPECT_FALSE(console.Contains(c.not_shown));
    EXPECT_FALSE(console.Contains("READY"));
    EXPECT_FALSE(console.Contains("Checking for RIP"));
  }
}

}  // namespace
}  // namespace e2e
