// What the programs answer a shell: --version and --help on standard output
// with exit code 0, and QUORBAR WHO, the players in the bar one per line,
// read under the nodes' locks, writing nothing, its errors on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "e2e/shell_answers.h"

namespace e2e {
namespace {

// Every file of a directory with its bytes, to show that nothing was written.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : ListDirectory(dir)) contents[name] = ReadFile(dir + "/" + name);
  return contents;
}

TEST(ShellWords, VersionOfEachProgram) {
  ExpectVersionLine(QUORBAR_BINARY, "QUORBAR");
  ExpectVersionLine(MODINST_BINARY, "modinst");
  ExpectVersionLine(BARLINK_BINARY, "barlink");
  // On a terminal too the answer is the line alone: no screen is drawn.
  RunOptions options;
  options.argv = {QUORBAR_BINARY, "--version"};
  Process program(options);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.ConsoleBytes().find('\x1b'), std::string::npos) << program.ConsoleBytes();
  EXPECT_EQ(program.ConsoleBytes().rfind("QUORBAR ", 0), 0u) << program.ConsoleBytes();
}

TEST(ShellWords, HelpNamesTheModesAndTheManual) {
  const Answer bar = RunForShell({QUORBAR_BINARY, "--help"});
  EXPECT_EQ(bar.exit_code, 0);
  for (const char* part : {"Usage: QUORBAR ", "QUORBAR CONFIG", "QUORBAR <node>", "QUORBAR WHO",
                           "/L", "/S", "NODE<node>.DAT", "man 6 QUORBAR"}) {
    EXPECT_NE(bar.out.find(part), std::string::npos) << part << "\n" << bar.out;
  }
  // modinst answers without waiting for the line it would read.
  const Answer modinst = RunForShell({MODINST_BINARY, "--help"});
  EXPECT_EQ(modinst.exit_code, 0);
  EXPECT_EQ(modinst.out.rfind("Usage: modinst ", 0), 0u) << modinst.out;
  EXPECT_NE(modinst.out.find("man 6 modinst"), std::string::npos) << modinst.out;
  const Answer link = RunForShell({BARLINK_BINARY, "--help"});
  EXPECT_EQ(link.exit_code, 0);
  EXPECT_EQ(link.out.rfind("Usage: barlink ", 0), 0u) << link.out;
  EXPECT_NE(link.out.find("--unlink"), std::string::npos) << link.out;
  EXPECT_NE(link.out.find("man 8 barlink"), std::string::npos) << link.out;
  // Each fits a terminal of 80 columns.
  for (const std::string& help : {bar.out, modinst.out, link.out}) {
    for (std::size_t at = 0, end; at < help.size(); at = end + 1) {
      end = help.find('\n', at);
      EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
    }
  }
}

// Only the two words exactly as written: any other spelling is still
// modinst's answer line or the prompt's.
TEST(ShellWords, ModinstTakesNoOtherWord) {
  TempDir lord;
  WriteFile(lord / "3rdparty.dat", "");
  RunOptions options;
  options.argv = {MODINST_BINARY, "--VERSION"};
  options.cwd = lord.path();
  options.console_on_pty = false;
  options.stdin_bytes = "c:\\lord\r\r";
  Process program(options);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_NE(program.ConsoleBytes().find("Sorvenna the Veldmarch has been installed."),
            std::string::npos)
      << program.ConsoleBytes();
}

TEST(ShellWords, WhoListsThePlayersInTheBar) {
  TempDir lord;
  LayOutTwoInTheBar(lord.path());
  // A name with a PC character and a control sequence: the glyph under a
  // UTF-8 locale, the escape as a full stop.
  Lordsim({"visit", lord.path(), "--node", "4", "--record", "9", "--name",
           "Ren\x82"
           "e\x1b[2J"});
  const std::map<std::string, std::string> before = Contents(lord.path());
  const std::string expected = kTwoInTheBar +
                               "Ren\xC3\xA9"
                               "e.[2J (node 4)\n";

  const Answer here = RunForShell({QUORBAR_BINARY, "WHO"}, lord.path());
  EXPECT_EQ(here.exit_code, 0) << here.err;
  EXPECT_EQ(here.out, expected);
  EXPECT_EQ(here.err, "");

  // From elsewhere, the directory as the second argument, any letter case,
  // absolute or relative.
  const Answer given = RunForShell({QUORBAR_BINARY, "who", lord.path()});
  EXPECT_EQ(given.exit_code, 0) << given.err;
  EXPECT_EQ(given.out, expected);
  const std::string parent = lord.path().substr(0, lord.path().rfind('/'));
  const std::string relative = lord.path().substr(parent.size() + 1);
  EXPECT_EQ(RunForShell({QUORBAR_BINARY, "Who", relative}, parent).out, expected);

  EXPECT_EQ(Contents(lord.path()), before) << "WHO writes nothing";
}

// A linked board: the other boards' players from the link's list in the
// data directory follow, as name@board; unlinked, the list is not read.
TEST(ShellWords, WhoListsTheOtherBoardsPlayersWhileLinked) {
  TempDir lord;
  TempDir data;
  LayOutTwoInTheBar(lord.path(), data.path());
  WriteFile(data / "BARLINK.WHO",
            CrLf({"Dragon's Lair\tAnn", "Dragon's Lair\t`%Zed", "Old Mill\tBree"}));
  EXPECT_EQ(RunForShell({QUORBAR_BINARY, "WHO", lord.path()}).out, kTwoInTheBar);

  WriteFile(data / "BARLINK.ON", "");
  const std::map<std::string, std::string> before = Contents(data.path());
  const Answer answer = RunForShell({QUORBAR_BINARY, "WHO", lord.path()});
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  EXPECT_EQ(answer.out, kTwoInTheBar + "Ann@Dragon's Lair\nZed@Dragon's Lair\nBree@Old Mill\n");
  EXPECT_EQ(Contents(data.path()), before);
}

TEST(ShellWords, WhoOfAnEmptyBarPrintsNothing) {
  TempDir lord;
  Lordsim({"init", lord.path(), "--nodes", "2"});
  Lordsim({"player", lord.path(), "--record", "0", "--name", "Ann"});
  Lordsim({"online", lord.path(), "--node", "1", "--record", "0"});  // in the game, not in the bar
  const Answer answer = RunForShell({QUORBAR_BINARY, "WHO"}, lord.path());
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  EXPECT_EQ(answer.out, "");
  EXPECT_EQ(answer.err, "");
}

// A LORD directory whose PLAYER.DAT cannot be read ends with the run-time
// error and its code, reported on standard error so that nothing of it reads
// as a player; it leaves no lock, no QUORBAR.ERR, nothing.
TEST(ShellWords, WhoOnABrokenLordDirectoryFailsAndWritesNothing) {
  struct Case {
    std::string what;
    std::function<void(const std::string& lord)> spoil;
    int code;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"PLAYER.DAT too short for Tobin's record",
       [](const std::string& lord) { ::truncate((lord + "/PLAYER.DAT").c_str(), 300); }, 100,
       "PLAYER.DAT"},
      {"PLAYER.DAT a directory",
       [](const std::string& lord) {
         ::unlink((lord + "/PLAYER.DAT").c_str());
         ::mkdir((lord + "/PLAYER.DAT").c_str(), 0755);
       },
       5, "PLAYER.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir lord;
    LayOutTwoInTheBar(lord.path());
    c.spoil(lord.path());
    const std::vector<std::string> before = ListDirectory(lord.path());
    const Answer answer = RunForShell({QUORBAR_BINARY, "WHO"}, lord.path());
    EXPECT_EQ(answer.exit_code, c.code);
    EXPECT_EQ(answer.out, "");
    EXPECT_TRUE(std::regex_match(
        answer.err, std::regex("Runtime error " + std::to_string(c.code) +
                               " at [0-9A-F]{4}:[0-9A-F]{4}\\.\nFile: " + c.file + "\n")))
        << answer.err;
    EXPECT_EQ(ListDirectory(lord.path()), before);
  }
}

// The program as a user who may not write the directories of the test: an
// ordinary user is kept out by their modes, and a test run as root (whom no
// mode keeps out) runs it as nobody.
std::vector<std::string> AsOutsider(std::vector<std::string> argv) {
  if (::geteuid() == 0) {
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  return argv;
}

// What keeps WHO from the bar, one row each: one line on standard error
// that says which and what to do, the DOS code as the exit code, nothing on
// standard output and nothing written ("{DIR}" stands for the directory).
TEST(ShellWords, WhoSaysWhatKeepsItFromTheBar) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running as another user needs /usr/bin/setpriv";
  }
  enum class Where { kNamed, kCurrent };
  struct Case {
    std::string what;
    std::function<void(const std::string& dir)> lay_out;
    mode_t mode;  // of the directory while WHO runs
    Where where;
    bool outsider;  // run as a user who may not write it
    int code;
    std::string line;
  };
  const std::string kNoDirectory =
      "QUORBAR WHO: {DIR}: no such directory; give the path of LORD's directory, where PLAYER.DAT "
      "is.\n";
  const std::string kNotLords =
      "QUORBAR WHO: {DIR}: not LORD's directory (it has no PLAYER.DAT); give the path of LORD's "
      "directory, or run WHO there.\n";
  const std::string kNoLocks =
      "QUORBAR WHO: {DIR}: this user may not make the nodes' lock files there, PLAYER.DAX: error 5 "
      "(File access denied); run WHO as the user and group the nodes run as.\n";
  const auto nothing = [](const std::string&) {};
  const std::vector<Case> cases = {
      {"no such directory", [](const std::string& dir) { ::rmdir(dir.c_str()); }, 0755,
       Where::kNamed, false, 3, kNoDirectory},
      {"a file, not a directory",
       [](const std::string& dir) {
         ::rmdir(dir.c_str());
         WriteFile(dir, "");
       },
       0644, Where::kNamed, false, 3, kNoDirectory},
      {"a directory that may not be entered", nothing, 0, Where::kNamed, true, 5,
       "QUORBAR WHO: {DIR}: this user may not enter it; run WHO as the user and group the nodes "
       "run as.\n"},
      {"the module directory, named",
       [](const std::string& dir) {
         WriteFile(dir + "/QUORBAR.DAT", CrLf({"C:\\", ""}));
       },
       0755, Where::kNamed, false, 2, kNotLords},
      {"an empty directory, the current one", nothing, 0755, Where::kCurrent, false, 2, kNotLords},
      {"two in the bar, no right to the locks",
       [](const std::string& dir) { LayOutTwoInTheBar(dir); }, 0555, Where::kNamed, true, 5,
       kNoLocks},
      {"an empty bar, no right to the locks",
       [](const std::string& dir) {
         Lordsim({"init", dir, "--nodes", "2"});
       },
       0555, Where::kCurrent, true, 5, kNoLocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir parent;
    ASSERT_EQ(::chmod(parent.path().c_str(), 0755), 0);
    const std::string dir = parent / "lord";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    c.lay_out(dir);
    struct stat st {};
    const bool directory = ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const std::map<std::string, std::string> before =
        directory ? Contents(dir) : std::map<std::string, std::string>{};
    ::chmod(dir.c_str(), c.mode);

    std::vector<std::string> argv = {QUORBAR_BINARY, "WHO"};
    if (c.where == Where::kNamed) argv.push_back(dir);
    if (c.outsider) argv = AsOutsider(argv);
    const Answer answer = RunForShell(argv, c.where == Where::kNamed ? parent.path() : dir);
    ::chmod(dir.c_str(), 0755);

    std::string line = c.line;
    line.replace(line.find("{DIR}"), 5, dir);
    EXPECT_EQ(answer.err, line);
    EXPECT_EQ(answer.exit_code, c.code);
    EXPECT_EQ(answer.out, "");
    if (directory) {
      EXPECT_EQ(Contents(dir), before) << "WHO writes nothing";
    }
  }
}

// WHO reads PLAYER.DAT under its lock: while a live node holds it, WHO
// waits, and it answers once the lock is gone. Stopped while it waits, it
// says nothing and fails, so that a script cannot take it for an empty bar.
TEST(ShellWords, WhoWaitsForALockAsANodeDoes) {
  TempDir lord;
  LayOutTwoInTheBar(lord.path());
  const std::string lock = lord / "PLAYER.DAX";
  const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);
  RunOptions options;
  options.argv = {QUORBAR_BINARY, "WHO"};
  options.cwd = lord.path();
  options.console_on_pty = false;
  Process who(options);
  Process stopped(options);
  EXPECT_EQ(who.WaitForExit(300ms), -1) << "it waits for the holder";
  EXPECT_EQ(who.ConsoleBytes(), "");
  stopped.Signal(SIGTERM);
  EXPECT_EQ(stopped.WaitForExit(), 1);
  EXPECT_EQ(stopped.ConsoleBytes(), "");
  ::unlink(lock.c_str());
  ::close(held);
  EXPECT_EQ(who.WaitForExit(), 0) << who.StderrBytes();
  EXPECT_EQ(who.ConsoleBytes(), kTwoInTheBar);
  EXPECT_FALSE(Exists(lock));
}

}  // namespace
}  // namespace e2e
