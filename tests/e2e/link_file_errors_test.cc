// A link file that barlink cannot make or remove is logged with what to do
// about it, as the nodes say it: the drive setting to make, the chat
// directory to create, the user to run as. None of these needs a broker:
// the link fails on its files before it connects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

// A user who may not write the chat directory: its mode keeps an ordinary
// user out, and a test run as root (whom no mode keeps out) runs the link as
// nobody.
std::vector<std::string> AsOutsider(std::vector<std::string> argv) {
  if (::geteuid() == 0) {
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  return argv;
}

TEST(LinkFileErrors, EachNamesWhatToDo) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "running as another user needs /usr/bin/setpriv";
  }
  struct Case {
    std::string what;
    std::vector<std::string> args;  // after the program
    bool drive_set;                 // QUORBAR_DRIVE_D names the drive's directory
    bool chat_made;                 // the chat directory D:\bar is there
    bool outsider;
    int code;
    std::string log;  // a pattern; "{D}" stands for the drive's directory
  };
  const std::string kUnsetDrive = "; D: is not set up: set QUORBAR_DRIVE_D to its host directory\n";
  const std::vector<Case> kCases = {
      {"unlink, drive not set",
       {"--unlink"},
       false,
       false,
       false,
       1,
       R"(barlink: cannot unlink the board: D:\\bar\\BARLINK\.[A-Z]+: error 3 \(Path not found\))" +
           kUnsetDrive},
      {"link, drive not set",
       {},
       false,
       false,
       false,
       1,
       R"(barlink: cannot mark the board as linked: D:\\bar\\BARLINK\.ON: error 3 \(Path not found\))" +
           kUnsetDrive},
      {"unlink, no chat directory",
       {"--unlink"},
       true,
       false,
       false,
       1,
       R"(barlink: cannot unlink the board: D:\\bar\\BARLINK\.[A-Z]+: error 3 \(Path not found\); )"
       R"({D}/bar does not exist: create it\n)"},
      {"unlink, chat directory not the user's",
       {"--unlink"},
       true,
       true,
       true,
       1,
       R"(barlink: cannot unlink the board: D:\\bar\\BARLINK\.[A-Z]+: error 5 \(File access )"
       R"(denied\); run barlink as the user and group the nodes run as\n)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir lord;
    TempDir drive;
    // The LORD directory is everyone's, so that only the chat directory
    // keeps the outsider out.
    ASSERT_EQ(::chmod(lord.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(drive.path().c_str(), 0755), 0);
    WriteFile(lord / "QUORBAR.dat", CrLf({"C:\\", "D:\\bar\\"}));
    WriteFile(lord / "barlink.pass", "secret\n");
    ASSERT_EQ(::chmod((lord / "barlink.pass").c_str(), 0600), 0);
    WriteFile(lord / "barlink.conf",
              "broker_host = 127.0.0.1\nbroker_port = 1\nusername = dragon\n"
              "password_file = barlink.pass\nnetwork = quorvan\nboard_id = dragon\n"
              "board_name = Dragon's Lair\n");
    if (c.chat_made) {
      ASSERT_EQ(::mkdir((drive / "bar").c_str(), 0755), 0);
      WriteFile(drive / "bar/BARLINK.ON", "");  // a linked board
      ASSERT_EQ(::chmod((drive / "bar").c_str(), 0555), 0);
    }
    std::vector<std::string> argv = {BARLINK_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (c.outsider) argv = AsOutsider(argv);
    RunOptions options;
    options.argv = argv;
    options.cwd = lord.path();
    options.console_on_pty = false;
    if (c.drive_set) options.env["QUORBAR_DRIVE_D"] = drive.path();
    Process link(options);
    EXPECT_EQ(link.WaitForExit(), c.code);
    std::string pattern = c.log;
    if (const std::size_t at = pattern.find("{D}"); at != std::string::npos) {
      pattern.replace(at, 3, drive.path());
    }
    EXPECT_TRUE(std::regex_match(link.StderrBytes(), std::regex(pattern))) << link.StderrBytes();
    if (c.chat_made) {
      EXPECT_TRUE(Exists(drive / "bar/BARLINK.ON"));
      ::chmod((drive / "bar").c_str(), 0755);
    }
  }
}

}  // namespace
}  // namespace e2e
