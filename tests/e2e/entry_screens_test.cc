// The two screens that QUORBAR shows on the local console alone: the hint
// when it is started without an argument, and the problem screen for a first
// argument that is neither CONFIG nor a node number. Both end with exit code 0,
// in colour on a terminal and as plain text into a pipe.
#include <gtest/gtest.h>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

const std::string kConfigureRow = "    Please run QUORBAR CONFIG to configure.";

// Checks the configure row's colours: green, the command in white, green.
void ExpectConfigureRow(Screen& screen, int row) {
  EXPECT_EQ(screen.Row(row), kConfigureRow);
  EXPECT_EQ(screen.Foreground(5, row), 2) << "Please";
  EXPECT_EQ(screen.Foreground(15, row), 2) << "run";
  EXPECT_EQ(screen.Foreground(16, row), 15) << "QUORBAR";
  EXPECT_EQ(screen.Foreground(29, row), 15) << "CONFIG";
  EXPECT_EQ(screen.Foreground(31, row), 2) << "to";
  EXPECT_EQ(screen.Foreground(43, row), 2) << "configure.";
  EXPECT_EQ(screen.Background(16, row), 0);
}

TEST(EntryScreens, HintScreenOnTheConsole) {
  TempDir lord;
  RunOptions options;
  options.argv = {QUORBAR_BINARY};
  options.cwd = lord.path();
  Process program(options);
  ASSERT_EQ(program.WaitForExit(), 0) << program.StderrBytes();

  Screen& screen = program.Console();
  EXPECT_EQ(screen.Row(1), "                 Quorvan's Bar");
  EXPECT_EQ(screen.Foreground(18, 1), 15);
  EXPECT_EQ(screen.Foreground(30, 1), 15);
  EXPECT_EQ(screen.Background(18, 1), 0);
  EXPECT_EQ(screen.Row(2), "          -=-=-=-=-=-=-=-=-=-=-");
  EXPECT_EQ(screen.Foreground(11, 2), 10);
  EXPECT_EQ(screen.Foreground(31, 2), 10);
  EXPECT_EQ(screen.Row(3), "");
  ExpectConfigureRow(screen, 4);
  EXPECT_EQ(screen.Row(5), "");
  // The last empty line leaves the cursor at the start of row 6.
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(ListDirectory(lord.path()), std::vector<std::string>{}) << "no file is read or written";
}

// A first argument that is neither empty, CONFIG nor a whole 32-bit integer.
// The shell's words count only as written: --version, --help, WHO.
const std::vector<std::string> kNotANode = {"12abc", "abc",         "/L",        "1.5",
                                            "+",     "99999999999", "CONFIGURE", "--VERSION",
                                            "-h",    "--help=x",    "WHOM"};

TEST(EntryScreens, ProblemScreenOnTheConsole) {
  for (const std::string& argument : kNotANode) {
    SCOPED_TRACE("argument " + argument);
    TempDir lord;
    RunOptions options;
    options.argv = {QUORBAR_BINARY, argument};
    options.cwd = lord.path();
    Process program(options);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StderrBytes();

    // Not cleared first: the screen begins with the empty line at the
    // cursor, which a fresh console has in its top row.
    Screen& screen = program.Console();
    EXPECT_EQ(screen.Row(1), "");
    EXPECT_EQ(screen.Row(2), "      PROBLEM!!") << screen.Text();
    EXPECT_EQ(screen.Foreground(7, 2), 15);
    EXPECT_EQ(screen.Foreground(15, 2), 15);
    EXPECT_EQ(screen.Row(3), "     -=-=-=-=-=-");
    EXPECT_EQ(screen.Foreground(6, 3), 10);
    EXPECT_EQ(screen.Foreground(16, 3), 10);
    EXPECT_EQ(screen.Row(4), "");
    ExpectConfigureRow(screen, 5);
    EXPECT_EQ(screen.Row(6), "");
    EXPECT_EQ(screen.CursorRow(), 7);
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(ListDirectory(lord.path()), std::vector<std::string>{});
  }
}

// Into a pipe the screens are plain text: the characters and newlines, no
// colour or cursor sequences, and still exit code 0.
TEST(EntryScreens, PlainTextIntoAPipe) {
  struct Case {
    std::vector<std::string> arguments;
    std::string text;
  };
  const std::string problem = "\n      PROBLEM!!\n     -=-=-=-=-=-\n\n" + kConfigureRow + "\n\n";
  const std::vector<Case> cases = {
      {{},
       "                 Quorvan's Bar\n          -=-=-=-=-=-=-=-=-=-=-\n\n" + kConfigureRow +
           "\n\n"},
      {{"12abc"}, problem},
      {{"/mxyz"}, problem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments[0]);
    TempDir lord;
    RunOptions options;
    options.argv = {QUORBAR_BINARY};
    options.argv.insert(options.argv.end(), c.arguments.begin(), c.arguments.end());
    options.cwd = lord.path();
    options.console_on_pty = false;
    Process program(options);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StderrBytes();
    EXPECT_EQ(program.ConsoleBytes(), c.text);
  }
}

}  // namespace
}  // namespace e2e
