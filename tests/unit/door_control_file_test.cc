// The node control file and the door's switches: every keyword, the words and
// comments of a line, the /M suffix, the fall-back file, the order in which
// switch, file and drop file override each other, and the two error ends.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/startup/control_file.h"
#include "door/startup/drop_files.h"
#include "platform/process/exit_chain.h"
#include "tests/unit/door_startup_fixture.h"

namespace {

using door_test::CrLf;
using qb::door;
using qb::StartMode;

// Base for tests that read a control file and then inspect the global door session, where the
// results land. Arguments given to SetArgs beforehand count too, because ReadControlFile also
// applies the door's switches.
class ControlFileTest : public door_test::StartupTest {
 protected:
  // Reads a NODE1.DAT of these lines.
  void ReadLines(const std::vector<std::string>& lines) {
    Put("NODE1.DAT", CrLf(lines));
    qb::ReadControlFile("NODE1.DAT");
  }
};

TEST_F(ControlFileTest, EveryKeywordOfTheFixture) {
  qb::ReadControlFile(std::string(QUORBAR_FIXTURES) + "/control/NODE1.DAT");
  EXPECT_EQ(door.config.sysopFirstName.view(), "Mary  Ann");
  EXPECT_EQ(door.config.sysopLastName.view(), "Quorvan");
  EXPECT_EQ(door.config.bbsName.view(), "The Rusty Anchor BBS");
  EXPECT_EQ(door.config.dropFileType, 11);
  EXPECT_FALSE(door.config.statusLineOn);
  EXPECT_TRUE(door.config.useFossil);
  EXPECT_TRUE(door.config.useDigi);
  EXPECT_FALSE(door.config.extendedFossil);
  EXPECT_EQ(door.caller.lockBaud, 38400u);
  // The arrays count from 0 and the keywords from 1: PORT1 fills element 0 and PORT4 element 3.
  EXPECT_EQ(door.config.portBase, (std::array<std::uint16_t, 4>{0x3F8, 0x2A0, 0, 0x2E8}));
  EXPECT_EQ(door.config.portIrq, (std::array<std::uint8_t, 4>{4, 10, 0, 3}));
  EXPECT_EQ(door.config.statusFore, 14);  // 270, low 8 bits
  EXPECT_EQ(door.config.statusBack, 4);
  EXPECT_EQ(door.config.maxTime, 60);
  EXPECT_FALSE(door.config.localColour);
  EXPECT_TRUE(door.config.colour1Flag);
  EXPECT_EQ(door.caller.comPort, 2);
  EXPECT_EQ(door.config.pauseCode.view(), "<More>");
  EXPECT_EQ(door.config.dropFileDir.view(), "C:\\BBS\\NODE1\\");
  // Neither /L nor /F was given, so the drop file type read from the file stands instead of being
  // forced to 1 or 0.
  EXPECT_EQ(door.config.startMode, StartMode::kNormal);
}

TEST_F(ControlFileTest, DefaultsBeforeTheFileAndPlaceholders) {
  // These fields start away from their defaults, so a reader that left one of them untouched would
  // fail below.
  door.config.maxTime = 5;
  door.config.localColour = false;
  door.config.dropFileType = 9;
  door.config.statusLineOn = false;
  door.config.colour1Flag = door.config.localScreenOff = door.config.networkDos = true;
  door.config.useFossil = door.config.useDigi = true;
  door.caller.lockBaud = 9600;
  door.config.pauseCode = "x";
  // With no lines in the file, the values checked below can only come from the defaults.
  ReadLines({});
  EXPECT_EQ(door.config.maxTime, 999);
  EXPECT_TRUE(door.config.localColour);
  EXPECT_EQ(door.config.dropFileType, 1);
  EXPECT_TRUE(door.config.statusLineOn);
  EXPECT_FALSE(door.config.colour1Flag || door.config.localScreenOff || door.config.networkDos);
  EXPECT_FALSE(door.config.useFossil || door.config.useDigi);
  EXPECT_EQ(door.caller.lockBaud, 0u);
  EXPECT_EQ(door.config.pauseCode.view(), "@PAUSE@");
  // The names become placeholder texts rather than empty ones; only the drop file directory is
  // left empty.
  EXPECT_EQ(door.config.sysopFirstName.view(), qb::kPlaceholderSysopFirst);
  EXPECT_EQ(door.config.sysopLastName.view(), qb::kPlaceholderSysopLast);
  EXPECT_EQ(door.config.bbsName.view(), qb::kPlaceholderBbsName);
  EXPECT_TRUE(door.config.dropFileDir.empty());
}

struct LineCase {
  const char* name;
  std::vector<std::string> lines;
  // Captures no session of its own but looks at the global one, so it has to run before the next
  // case replaces that.
  std::function<bool()> holds;
};

TEST_F(ControlFileTest, LineRules) {
  // Longer than each field it goes into: of the 100 characters 70 remain in the BBS name, 80 in
  // the pause code and 30 in the sysop's first name.
  const std::string long_value(100, 'x');
  // A semicolon in the first or second column makes a line a comment, whatever stands before it:
  // "C;OMPORT 3" is skipped, while "  ;x" is an ordinary line with an unknown word. In the
  // over-long case 251 blanks leave room for only "COMP" within 255 characters, so no keyword is
  // found, and the next line is still read as a line of its own. MAXTIME 65537 gives 1, since
  // 65536 drops out of a 16-bit field.
  const std::vector<LineCase> cases = {
      {"values are upper-cased", {"BBSTYPE local"}, [] { return door.config.dropFileType == 1; }},
      {"keyword upper-cased", {"bbstype wwiv"}, [] { return door.config.dropFileType == 5; }},
      {"second BBSTYPE word", {"BBSTYPE RBBS16+"}, [] { return door.config.dropFileType == 7; }},
      {"2AM", {"BBSTYPE 2AM"}, [] { return door.config.dropFileType == 13; }},
      {"later line wins", {"COMPORT 1", "COMPORT 3"}, [] { return door.caller.comPort == 3; }},
      {"comment", {";COMPORT 3"}, [] { return door.caller.comPort == 0; }},
      {"blank then comment", {" ;COMPORT 3"}, [] { return door.caller.comPort == 0; }},
      {"x then semicolon is a comment", {"C;OMPORT 3"}, [] { return door.caller.comPort == 0; }},
      {"two blanks then semicolon is no comment",
       {"  ;x", "COMPORT 3"},
       [] { return door.caller.comPort == 3; }},
      {"leading blanks before the keyword",
       {"   COMPORT 4"},
       [] { return door.caller.comPort == 4; }},
      {"tab is part of the word", {"\tSTATUS OFF"}, [] { return door.config.statusLineOn; }},
      {"tab inside a value", {"STATUS\tOFF"}, [] { return door.config.statusLineOn; }},
      {"MAXTIME abc reads 0", {"MAXTIME abc"}, [] { return door.config.maxTime == 0; }},
      {"MAXTIME low 16 bits", {"MAXTIME 65537"}, [] { return door.config.maxTime == 1; }},
      {"STATFORE with leading blanks",
       {"STATFORE    12"},
       [] { return door.config.statusFore == 12; }},
      {"PORT1 hex",
       {"PORT1 3e8 5"},
       [] { return door.config.portBase[0] == 0x3E8 && door.config.portIrq[0] == 5; }},
      {"PORT4 bad hex",
       {"PORT4 0x2E8 3"},
       [] { return door.config.portBase[3] == 0 && door.config.portIrq[3] == 3; }},
      {"XFOSSIL", {"XFOSSIL"}, [] { return door.config.useFossil && door.config.extendedFossil; }},
      {"COLOR after MONO", {"MONO", "COLOR"}, [] { return door.config.localColour; }},
      {"STATUS ON", {"STATUS OFF", "status on"}, [] { return door.config.statusLineOn; }},
      {"keyword with trailing text is another word",
       {"COLOR1X"},
       [] { return !door.config.colour1Flag; }},
      {"BBSDROP slash kept",
       {"BBSDROP D:\\DROP\\"},
       [] { return door.config.dropFileDir.view() == "D:\\DROP\\"; }},
      {"BBSDROP empty is the root",
       {"BBSDROP"},
       [] { return door.config.dropFileDir.view() == "\\"; }},
      {"values cut to 80",
       {"BBSNAME " + long_value},
       [] { return door.config.bbsName.size() == 70; }},
      {"pause code cut to 80",
       {"PAUSECODE " + long_value},
       [] { return door.config.pauseCode.size() == 80; }},
      {"sysop name cut to 30",
       {"SYSOPFIRST " + long_value},
       [] { return door.config.sysopFirstName.size() == 30; }},
      {"BBSTYPE DOOR32", {"BBSTYPE door32"}, [] { return door.config.dropFileType == 15; }},
      {"CONNECT host and port",
       {"CONNECT bbs.example:6023"},
       [] {
         // The host comes out in capitals because the words of a line are upper-cased before they
         // are used.
         return door.config.connectHost.view() == "BBS.EXAMPLE" && door.config.connectPort == 6023;
       }},
      {"CONNECT port alone is on this machine",
       {"CONNECT 2323"},
       [] {
         return door.config.connectHost.view() == "127.0.0.1" && door.config.connectPort == 2323;
       }},
      {"CONNECT colon and port", {"CONNECT :99"}, [] { return door.config.connectPort == 99; }},
      {"TELNET OFF", {"TELNET off"}, [] { return door.config.telnet == qb::OnOffAuto::kOff; }},
      {"TELNET ON", {"TELNET ON"}, [] { return door.config.telnet == qb::OnOffAuto::kOn; }},
      {"TELNET AUTO after OFF",
       {"TELNET OFF", "TELNET AUTO"},
       [] { return door.config.telnet == qb::OnOffAuto::kAuto; }},
      {"STDIO", {"STDIO"}, [] { return door.config.stdioLink; }},
      {"STDIO OFF", {"STDIO", "STDIO off"}, [] { return !door.config.stdioLink; }},
      {"UTF8 ON", {"UTF8 on"}, [] { return door.config.callerUtf8 == qb::OnOffAuto::kOn; }},
      {"UTF8 OFF", {"UTF8 OFF"}, [] { return door.config.callerUtf8 == qb::OnOffAuto::kOff; }},
      {"none of the new settings by default",
       {"BBSTYPE DOOR32"},
       [] {
         // Port 0 can stand for no CONNECT at all, since an accepted address has a port from 1 to
         // 65535.
         return door.config.connectPort == 0 && !door.config.stdioLink &&
                door.config.telnet == qb::OnOffAuto::kAuto &&
                door.config.callerUtf8 == qb::OnOffAuto::kAuto;
       }},
      {"over-long line cut to 255, rest skipped",
       {std::string(251, ' ') + "COMPORT 3" + std::string(300, 'x'), "STATFORE 9"},
       [] { return door.caller.comPort == 0 && door.config.statusFore == 9; }},
  };
  for (const LineCase& c : cases) {
    // A fresh session keeps one case from deciding the next: the comment cases expect port 0 right
    // after a case that set it to 3.
    door = qb::DoorSession{};
    ReadLines(c.lines);
    EXPECT_TRUE(c.holds()) << c.name;
  }
}

TEST_F(ControlFileTest, SplitLineWordsAndRest) {
  qb::ControlLine line;
  // The three words are upper-cased and split at blanks. The rest is everything after the keyword
  // in its own case, with inner blanks kept and outer ones trimmed.
  ASSERT_TRUE(qb::SplitControlLine("  port2  2f8   3 extra ", &line));
  EXPECT_EQ(line.word1.view(), "PORT2");
  EXPECT_EQ(line.word2.view(), "2F8");
  EXPECT_EQ(line.word3.view(), "3");
  EXPECT_EQ(line.rest.view(), "2f8   3 extra");
  // False tells the caller that the line holds nothing to act on: it is empty, blank or a comment.
  EXPECT_FALSE(qb::SplitControlLine("", &line));
  EXPECT_FALSE(qb::SplitControlLine("     ", &line));
  EXPECT_FALSE(qb::SplitControlLine(" ;x", &line));
}

// The arguments of one run and what must hold afterwards. They act from left to right, so of /C1
// and /C2 the second wins.
struct SwitchCase {
  std::vector<std::string> args;
  std::function<bool()> holds;
};

TEST_F(ControlFileTest, Switches) {
  // Numbers are as lenient here as in the file: /C259 keeps the low 8 bits, 256 + 3, and /Nabc
  // reads as 0 without being reported. The suffix keeps two characters, so /mxyz gives XY.
  // Arguments without a slash, a lone slash and unknown letters are passed over, and the parser
  // still returns true.
  const std::vector<SwitchCase> cases = {
      {{"/B19200"}, [] { return door.caller.lockBaud == 19200; }},
      {{"/c3"}, [] { return door.caller.comPort == 3; }},
      {{"/C259"}, [] { return door.caller.comPort == 3; }},
      {{"/F"}, [] { return door.config.startMode == StartMode::kMaintenance; }},
      {{"/h"}, [] { return door.config.startMode == StartMode::kMaintenance; }},
      {{"/L"}, [] { return door.config.startMode == StartMode::kLocalLogon; }},
      {{"/mxyz"}, [] { return door.config.controlSuffix.view() == "XY"; }},
      {{"/N7"}, [] { return door.caller.nodeNumber == 7; }},
      {{"/Nabc"}, [] { return door.caller.nodeNumber == 0; }},
      {{"/pc:\\bbs"}, [] { return door.config.dropFileDir.view() == "C:\\BBS\\"; }},
      {{"/P"}, [] { return door.config.dropFileDir.view() == "\\"; }},
      {{"/R"}, [] { return door.config.ripLocal; }},
      {{"/V"}, [] { return door.config.localScreenOff; }},
      {{"/W"}, [] { return door.config.networkDos; }},
      {{"/C1", "/C2"}, [] { return door.caller.comPort == 2; }},
      {{"/L", "/F"}, [] { return door.config.startMode == StartMode::kMaintenance; }},
      {{"/a2323"},
       [] {
         // The switch takes the same forms as the CONNECT keyword, so a bare number is a port on
         // the loopback address.
         return door.config.connectHost.view() == "127.0.0.1" && door.config.connectPort == 2323;
       }},
      {{"/A[::1]:70"},
       [] { return door.config.connectHost.view() == "::1" && door.config.connectPort == 70; }},
      {{"/toff"}, [] { return door.config.telnet == qb::OnOffAuto::kOff; }},
      {{"/TON"}, [] { return door.config.telnet == qb::OnOffAuto::kOn; }},
      {{"/S"}, [] { return door.config.stdioLink; }},
      {{"/uon"}, [] { return door.config.callerUtf8 == qb::OnOffAuto::kOn; }},
      {{"/UOFF", "/UAUTO"}, [] { return door.config.callerUtf8 == qb::OnOffAuto::kAuto; }},
      {{"1", "/", "C2", "/Q"},
       [] { return door.caller.comPort == 0 && door.config.startMode == StartMode::kNormal; }},
  };
  for (const SwitchCase& c : cases) {
    door = qb::DoorSession{};
    door.config.startMode = StartMode::kLocalLogon;  // reset by the parser unless a switch sets it
    // Directory and suffix start filled, so /P and /M have to replace the old value and not add to
    // it.
    door.config.dropFileDir = "X:\\";
    door.config.controlSuffix = "Q";
    SetArgs(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_TRUE(qb::ParseDoorSwitches()) << shown;
    EXPECT_TRUE(c.holds()) << shown;
  }
}

TEST_F(ControlFileTest, SwitchValuesAKeywordWouldRejectAreReported) {
  for (const char* arg :
       {"/A", "/A0", "/A65536", "/Ahost:", "/Ahost:23x", "/T", "/TMAYBE", "/U", "/UYES", "/SX"}) {
    door = qb::DoorSession{};
    SetArgs({"/C2", arg, "/N5"});
    // False only reports the bad value; parsing goes on to the last argument. ReadControlFile
    // turns this result into the "Invalid parameter" end.
    EXPECT_FALSE(qb::ParseDoorSwitches()) << arg;
    EXPECT_EQ(door.caller.comPort, 2) << arg;  // the others still count
    EXPECT_EQ(door.caller.nodeNumber, 5) << arg;
  }
  // The same letters with good values: it is the value that gets refused, not the switch. The
  // session is not reset here, as only the result is looked at.
  SetArgs({"/A127.0.0.1:23", "/TOFF", "/S", "/UAUTO", "/L"});
  EXPECT_TRUE(qb::ParseDoorSwitches());
}

TEST_F(ControlFileTest, ConnectAddresses) {
  // Without a colon the whole value must be a port, so "BBS" alone is refused. Brackets let a host
  // contain colons itself: "[::1]:23" gives the host ::1, without the brackets, and port 23. The
  // digit limit counts leading zeros, so "00023" passes as 23 and "000023" does not.
  struct Case {
    const char* value;
    bool valid;
    const char* host;
    int port;
  } const kCases[] = {
      {"2323", true, "127.0.0.1", 2323},
      {":2323", true, "127.0.0.1", 2323},
      {"BBS:1", true, "BBS", 1},
      {"10.0.0.5:65535", true, "10.0.0.5", 65535},
      {"[::1]:23", true, "::1", 23},
      {"", false, "", 0},
      {"0", false, "", 0},
      {"65536", false, "", 0},
      {"BBS", false, "", 0},
      {"BBS:", false, "", 0},
      {"BBS:-1", false, "", 0},
      {"BBS: 23", false, "", 0},
      {"99999999999999999999", false, "", 0},
      // The port: one to five decimal digits, nothing around them, 1 to 65535.
      {"00023", true, "127.0.0.1", 23},
      {"000023", false, "", 0},
      {"00000", false, "", 0},
      {"BBS:0", false, "", 0},
      {"BBS:+23", false, "", 0},
      {"BBS:23 ", false, "", 0},
      {"BBS:2 3", false, "", 0},
      {"BBS:23x", false, "", 0},
      {"BBS:0x17", false, "", 0},
      {"BBS:1e3", false, "", 0},
  };
  for (const Case& c : kCases) {
    qb::ConnectAddress address;
    // An assertion that stops the test, because after a wrong verdict the fields compared below
    // would mean nothing.
    ASSERT_EQ(qb::ParseConnectAddress(c.value, &address), c.valid) << c.value;
    // The host and port in a refused row are mere fillers; what the parser leaves in the address
    // then is not part of the check.
    if (!c.valid) continue;
    EXPECT_EQ(address.host, c.host) << c.value;
    EXPECT_EQ(address.port, c.port) << c.value;
  }
}

// Settings are applied in a fixed order: defaults, switches, the lines of the file, and last the
// start mode, which decides the drop file type. Moving the switches before the defaults would lose
// /W here, and moving them after the file would let /C3 beat COMPORT 2.
TEST_F(ControlFileTest, FileOverridesSwitchAndStartModeOverridesFile) {
  SetArgs({"/C3", "/Pc:\\switch", "/B2400", "/W"});
  ReadLines({"COMPORT 2", "BBSDROP C:\\FILE", "BBSTYPE DOORSYS"});
  EXPECT_EQ(door.caller.comPort, 2);
  // A closing backslash is added when the line has none; a directory that already ends in one,
  // such as D:\DROP\, is stored as it is.
  EXPECT_EQ(door.config.dropFileDir.view(), "C:\\FILE\\");
  EXPECT_EQ(door.caller.lockBaud, 2400u);  // the file has no LOCKBAUD
  EXPECT_TRUE(door.config.networkDos);     // switches act after the defaults
  EXPECT_EQ(door.config.dropFileType, 11);

  // The session still holds type 11 from the read above and the file asks for it again, so the 1
  // can only come from /L, and the 0 further down only from /F.
  SetArgs({"/L"});
  ReadLines({"BBSTYPE DOORSYS"});
  EXPECT_EQ(door.config.dropFileType, 1);
  SetArgs({"/F"});
  ReadLines({"BBSTYPE DOORSYS"});
  EXPECT_EQ(door.config.dropFileType, 0);
}

TEST_F(ControlFileTest, DropFileOverridesBoth) {
  SetArgs({"/C3"});
  // Five lines are enough, as the port stands in the first; the reader has to cope with a file
  // that ends before its other fields.
  Put("DOOR.SYS", CrLf({"COM1:", "", "", "", "2400"}));
  ReadLines({"BBSTYPE DOORSYS", "COMPORT 2"});
  // Must follow the control file, which chooses the kind of drop file to look for. COM1: then
  // replaces the 2 from the file, which had already replaced the 3 from the switch.
  door.caller = qb::ReadDropFile(door.caller);
  EXPECT_EQ(door.caller.comPort, 1);
}

TEST_F(ControlFileTest, SettledName) {
  // The suffix goes before the first dot of the file name, not the last, so NODE1.DAT.OLD becomes
  // NODE1X.DAT.OLD. Dots in a directory do not count: in C:\LORD.V4\NODE1 the name has none, and
  // the suffix goes to the end.
  struct Case {
    const char* path;
    const char* suffix;
    const char* settled;
  } const kCases[] = {
      {"C:\\LORD\\NODE1.DAT", "AB", "C:\\LORD\\NODE1AB.DAT"},
      {"C:\\LORD\\NODE1.DAT", "", "C:\\LORD\\NODE1.DAT"},
      {"NODE12.DAT", "X", "NODE12X.DAT"},
      {"C:NODE1.DAT", "X", "C:NODE1X.DAT"},
      {"C:\\LORD.V4\\NODE1", "X", "C:\\LORD.V4\\NODE1X"},
      {"/srv/lord/node1.dat", "X", "/srv/lord/node1X.dat"},
      {"NODE1.DAT.OLD", "X", "NODE1X.DAT.OLD"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(qb::SettleControlName(c.path, c.suffix), c.settled) << c.path;
  }
}

TEST_F(ControlFileTest, SuffixSelectsAnotherFile) {
  // Both files exist, so the port shows which one was read: 1 would mean that the suffix was
  // ignored, 4 that XY was put into the name.
  Put("NODE1.DAT", CrLf({"COMPORT 1"}));
  Put("NODE1XY.DAT", CrLf({"COMPORT 4"}));
  SetArgs({"/mxyz"});
  qb::ReadControlFile("NODE1.DAT");
  EXPECT_EQ(door.caller.comPort, 4);
}

TEST_F(ControlFileTest, FallsBackToZizidiWithoutSuffix) {
  // The only control file here. NODE1AB.DAT does not exist, so the reader turns to this name, to
  // which /MAB adds nothing.
  Put("ZIZIDI.CTL", CrLf({"COMPORT 3"}));
  SetArgs({"/MAB"});
  qb::ReadControlFile("NODE1.DAT");
  EXPECT_EQ(door.caller.comPort, 3);
}

// Errors that end the process. Each read runs in a child process under EXPECT_EXIT, so the test
// itself survives and can examine the exit code and the error output.
class ControlFileDeathTest : public door_test::StartupTest {
 protected:
  void SetUp() override {
    // In this style the child starts the test program anew and runs the test up to the statement
    // under check, so the SetArgs and Put calls before it are repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StartupTest::SetUp();
  }
  void ReadAndDump(const std::string& path) {
    // Has to be registered before the read, which does not return on these errors. EXPECT_EXIT
    // matches only the child's standard error, so the screen must be copied there on the way out.
    platform::AddExitStep(door_test::DumpScreenToStderr);
    qb::ReadControlFile(path);
  }
};

TEST_F(ControlFileDeathTest, MissingFileNamesTheSettledName) {
  SetArgs({"/MAB"});
  // The exit code is 0 even for an error, so only the text tells what happened. The text is a
  // pattern: each backslash of the path is escaped once for the pattern and once for the C++
  // literal, which makes four, and the dot is escaped as well.
  EXPECT_EXIT(ReadAndDump("C:\\NOWHERE\\NODE1.DAT"), testing::ExitedWithCode(0),
              door_test::ShowsAndRings(
                  "ERROR: Configuration file, C:\\\\NOWHERE\\\\NODE1AB\\.DAT, is missing!\n", 4));
}

TEST_F(ControlFileDeathTest, InvalidSwitchValue) {
  SetArgs({"/A23x"});
  // The file is valid by itself, so the error can only come from the switch, whose 23x is neither
  // a port nor a host with a port.
  Put("NODE1.DAT", CrLf({"BBSTYPE DOOR32"}));
  EXPECT_EXIT(ReadAndDump("NODE1.DAT"), testing::ExitedWithCode(0),
              door_test::ShowsAndRings("ERROR: Invalid parameter\n", 4));
}

TEST_F(ControlFileDeathTest, InvalidBbsTypeAndStatus) {
  // Words from a fixed set and addresses are checked strictly, unlike numbers: MAXTIME abc just
  // reads as 0, while STATUS MAYBE ends the door. STDIO without a value is absent from the list
  // because it is valid and means on.
  for (const char* line :
       {"BBSTYPE MAXIMUS", "BBSTYPE", "STATUS", "STATUS MAYBE", "CONNECT", "CONNECT bbs",
        "CONNECT 0", "TELNET", "TELNET 1", "UTF8", "UTF8 YES", "STDIO YES"}) {
    // Each bad line is the whole file, so no other line can cause the error, and the line is
    // printed if the check fails.
    Put("NODE1.DAT", CrLf({line}));
    EXPECT_EXIT(ReadAndDump("NODE1.DAT"), testing::ExitedWithCode(0),
                door_test::ShowsAndRings("ERROR: Invalid parameter\n", 4))
        << line;
  }
}

}  // namespace
