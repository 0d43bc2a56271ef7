// lordsim, the stand-in for LORD: the files it lays out, byte for byte, and
// the way it starts QUORBAR for a node.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

// Runs the real lordsim as a child process in fresh temporary directories and checks its exit
// codes, its two output streams and the files it leaves. The helper below turns one command line
// into a Result, and the tests then read the directory back and compare it with text built in CR
// LF lines or with binary player records. Within a test the commands build on what the earlier
// ones wrote, so their order matters; between tests nothing is shared.
struct Result {
  int exit_code;
  std::string output;
  std::string errors;
};

// Inside the unnamed namespace this hides the Lordsim that other tests use as a plain condition,
// so a test here can check for a particular exit code. The env entries hold for this one run, and
// a drive mapping must be passed again to each command that needs it.
Result Lordsim(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.argv = {LORDSIM_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // Off the pty because output is compared byte for byte: a terminal would normally turn each "\n"
  // into "\r\n".
  options.console_on_pty = false;
  options.env = std::move(env);
  Process program(options);
  int code = program.WaitForExit();
  return {code, program.ConsoleBytes(), program.StderrBytes()};
}

// The expected 236 bytes of one PLAYER.DAT record: a length byte, the name, then zeros. "Tobin"
// gives 5, its five letters and 230 zeros; an empty name gives a record of zeros only. The
// replacement swaps equal lengths, so the size holds for names of up to 235 bytes.
std::string Record(const std::string& name) {
  std::string record(236, '\0');
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  return record;
}

TEST(Lordsim, InitLaysOutALordDirectory) {
  TempDir lord;
  TempDir data;
  ASSERT_EQ(Lordsim({"init", lord.path(), "--nodes", "3", "--data", data.path()}).exit_code, 0);
  // The whole listing is compared, so a stray extra file fails the test too.
  EXPECT_EQ(ListDirectory(lord.path()),
            (std::vector<std::string>{"3RDPARTY.DAT", "NODE1.DAT", "NODE2.DAT", "NODE3.DAT",
                                      "PLAYER.DAT", "QUORBAR.dat"}));
  EXPECT_EQ(ReadFile(lord / "PLAYER.DAT"), "");
  // The path as DOS sees it when no drive is mapped: /tmp/x becomes C:\tmp\x\.
  std::string dos_lord = "C:" + lord.path() + "\\";
  for (char& c : dos_lord) c = c == '/' ? '\\' : c;
  std::string dos_data = "C:" + data.path() + "\\";
  for (char& c : dos_data) c = c == '/' ? '\\' : c;
  EXPECT_EQ(ReadFile(lord / "QUORBAR.dat"), CrLf({dos_lord, dos_data}));
  EXPECT_EQ(
      ReadFile(lord / "NODE2.DAT"),
      CrLf({"; Node control file of node 2, written by lordsim.", "BBSTYPE LOCAL", "STATUS ON",
            "SYSOPFIRST Sysop", "SYSOPLAST Lordsim", "BBSNAME Lordsim Test BBS"}));
  std::string list = ReadFile(lord / "3RDPARTY.DAT");
  EXPECT_EQ(list.substr(0, 1), ";");
  EXPECT_NE(list.find("\r\n" + dos_lord + "DICE\\DICE *\r\n`2Wager At The Dice Table\r\n"),
            std::string::npos);

  // A mapped drive names the directory as the bar will; no data directory
  // is an empty second line.
  ASSERT_EQ(Lordsim({"init", lord.path()}, {{"QUORBAR_DRIVE_L", lord.path()}}).exit_code, 0);
  EXPECT_EQ(ReadFile(lord / "QUORBAR.dat"), CrLf({"L:\\", ""}));
  // A path already in DOS form keeps its drive and case and only gains the closing backslash.
  // Without the mapping of the run before, the first line is back to the C: form.
  ASSERT_EQ(Lordsim({"init", lord.path(), "--data", "d:\\chat"}).exit_code, 0);
  EXPECT_EQ(ReadFile(lord / "QUORBAR.dat"), CrLf({dos_lord, "d:\\chat\\"}));
}

TEST(Lordsim, PlayersGoOnlineIntoTheBarAndLeave) {
  TempDir lord;
  ASSERT_EQ(Lordsim({"init", lord.path()}).exit_code, 0);
  // Writing record 2 into an empty file must fill records 0 and 1 with zeros, which makes 3 * 236
  // = 708 bytes. Record 0 is then written in place, without disturbing record 2.
  ASSERT_EQ(Lordsim({"player", lord.path(), "--record", "2", "--name", "`%Mara`2"}).exit_code, 0);
  EXPECT_EQ(ReadFile(lord / "PLAYER.DAT"), Record("") + Record("") + Record("`%Mara`2"));
  ASSERT_EQ(Lordsim({"player", lord.path(), "--record", "0", "--name", "Tobin"}).exit_code, 0);
  EXPECT_EQ(ReadFile(lord / "PLAYER.DAT"), Record("Tobin") + Record("") + Record("`%Mara`2"));

  // The node is used as typed: "01" names INFO.01 and stands in its second line. With no --name
  // given, the player's name comes from record 2 of PLAYER.DAT.
  ASSERT_EQ(Lordsim({"online", lord.path(), "--node", "01", "--record", "2", "--clean"}).exit_code,
            0);
  EXPECT_EQ(ReadFile(lord / "INFO.01"),
            CrLf({"2", "01", "RIP NO", "FAIRY NO", "60", "`%Mara`2", "ANSI YES", "SOUND NO",
                  "EXPERT NO", "MORE YES", "HOTKEYS YES", "LOCAL NO", "LORDSIM", "CLEAN MODE ON"}));
  ASSERT_EQ(Lordsim({"enter", lord.path(), "--record", "2"}).exit_code, 0);
  EXPECT_EQ(ReadFile(lord / "OUT.2"), "Live Chat In Quorvan's Bar\r\n");

  // visit does the work of player, online and enter at once. INFO is named by the node (150) and
  // OUT by the record (7), so mixing the two up would show here.
  ASSERT_EQ(
      Lordsim({"visit", lord.path(), "--node", "150", "--record", "7", "--name", "Vel"}).exit_code,
      0);
  std::string info = ReadFile(lord / "INFO.150");
  EXPECT_EQ(info.substr(0, 3), "7\r\n");
  EXPECT_NE(info.find("\r\nVel\r\n"), std::string::npos);
  EXPECT_NE(info.find("\r\nCLEAN MODE OFF\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(lord / "OUT.7"), "Live Chat In Quorvan's Bar\r\n");
  EXPECT_EQ(ReadFile(lord / "PLAYER.DAT").substr(7 * 236, 236), Record("Vel"));

  ASSERT_EQ(Lordsim({"leave", lord.path(), "--record", "7"}).exit_code, 0);
  ASSERT_EQ(Lordsim({"offline", lord.path(), "--node", "150"}).exit_code, 0);
  ASSERT_EQ(Lordsim({"leave", lord.path(), "--record", "7"}).exit_code, 0);  // gone already: fine
  EXPECT_FALSE(Exists(lord / "OUT.7"));
  EXPECT_FALSE(Exists(lord / "INFO.150"));
}

TEST(Lordsim, RemoteNodeReadsADropFile) {
  TempDir lord;
  ASSERT_EQ(Lordsim({"init", lord.path()}, {{"QUORBAR_DRIVE_L", lord.path()}}).exit_code, 0);
  ASSERT_EQ(Lordsim({"dropfile", lord.path(), "--name", "Joe Caller", "--com", "2", "--baud",
                     "19200", "--minutes", "15", "--security", "30", "--graphics", "RIP"})
                .exit_code,
            0);
  std::string doorsys = ReadFile(lord / "DOOR.SYS");
  std::vector<std::string> lines;
  // Splits at CR LF and insists on one after the last line as well; a bare LF would leave the
  // count below short of 52.
  for (size_t at = 0; at < doorsys.size();) {
    size_t end = doorsys.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(doorsys.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "COM2:");
  EXPECT_EQ(lines[4], "19200");
  EXPECT_EQ(lines[9], "Joe Caller");
  EXPECT_EQ(lines[14], "30");
  EXPECT_EQ(lines[18], "15");
  EXPECT_EQ(lines[19], "RIP");

  // Without --drop the node's BBSDROP is the LORD directory itself, here the root of the mapped
  // drive L.
  ASSERT_EQ(
      Lordsim({"remote", lord.path(), "--node", "2"}, {{"QUORBAR_DRIVE_L", lord.path()}}).exit_code,
      0);
  std::string node = ReadFile(lord / "NODE2.DAT");
  EXPECT_NE(node.find("\r\nBBSTYPE DOORSYS\r\n"), std::string::npos);
  EXPECT_NE(node.find("\r\nBBSDROP L:\\\r\n"), std::string::npos);

  // Node 10 takes the letter A in the file name, as one character has to hold the node. The name
  // is split into first and last, and port 0 gives COM0 at 0 baud.
  ASSERT_EQ(Lordsim({"dropfile", lord.path(), "--kind", "dorinfo", "--node", "10", "--name",
                     "Ann Lee", "--com", "0"})
                .exit_code,
            0);
  EXPECT_EQ(ReadFile(lord / "DORINFOA.DEF"),
            CrLf({"Lordsim Test BBS", "Sysop", "Lordsim", "COM0", "0 BAUD,N,8,1", "0", "Ann", "Lee",
                  "Lordsim City", "1", "10", "60", "-1"}));
  // Repeated --line options land at the end of the node file in the order given.
  ASSERT_EQ(
      Lordsim({"node", lord.path(), "--node", "1", "--line", "MAXTIME 5", "--line", "STATUS OFF"})
          .exit_code,
      0);
  EXPECT_NE(ReadFile(lord / "NODE1.DAT").find("BBSTYPE LOCAL\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(lord / "NODE1.DAT").find("\r\nMAXTIME 5\r\nSTATUS OFF\r\n"),
            std::string::npos);
}

TEST(Lordsim, RunStartsTheProgramInTheLordDirectoryWithTheNodeFirst) {
  TempDir lord;
  // echo shows the arguments it received: the node comes first, then what follows "--". No init is
  // needed before run.
  Result echo =
      Lordsim({"run", lord.path(), "--node", "3", "--quorbar", "/bin/echo", "--", "/L", "x y"});
  EXPECT_EQ(echo.exit_code, 0);
  EXPECT_EQ(echo.output, "3 /L x y\n");
  Result pwd = Lordsim({"run", lord.path(), "--node", "3", "--quorbar", "/bin/pwd"});
  EXPECT_EQ(pwd.output, lord.path() + "\n");
  // 127 is the shell's customary code for a command that cannot be found.
  EXPECT_EQ(Lordsim({"run", lord.path(), "--node", "3", "--quorbar", "/nonexistent"}).exit_code,
            127);
}

// Exit code 2 means the command line itself is wrong; 1 means it is well formed but cannot be
// carried out, as with a missing record, a missing data directory or a name of 61 characters.
// Either way the message on stderr starts with "lordsim: ".
TEST(Lordsim, RefusesBadRequests) {
  TempDir lord;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {{"online", lord.path(), "--node", "1", "--record", "4"}, 1},  // PLAYER.DAT has no record 4
      {{"online", lord.path(), "--node", "1a", "--record", "0", "--name", "X"}, 2},
      {{"player", lord.path(), "--record", "0"}, 2},
      {{"player", lord.path(), "--record", "-1", "--name", "X"}, 2},
      {{"player", lord.path(), "--record", "0", "--name", std::string(61, 'n')}, 1},
      {{"init", lord.path(), "--data", lord / "missing"}, 1},
      {{"bogus", lord.path()}, 2},
      {{"init"}, 2},
      {{}, 2},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    Result result = Lordsim(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_NE(result.errors.find("lordsim: "), std::string::npos);
  }
  // An option the command does not take is named, and nothing is written.
  Result unknown = Lordsim({"init", lord / "new", "--node", "1"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.errors.find("init takes no option --node"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(lord / "new"));
  EXPECT_EQ(Lordsim({"visit", lord.path(), "--node", "1", "--record", "0", "--name", "X", "--rip"})
                .exit_code,
            2);

  // Help that was asked for is a success and goes to stdout, unlike the refusals above.
  Result help = Lordsim({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("run DIR --node NODE"), std::string::npos);
}

}  // namespace
}  // namespace e2e
