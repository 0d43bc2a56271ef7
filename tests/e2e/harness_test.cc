// The harness itself, driven with /bin/sh and printf: what the screens show,
// the console as a terminal or as pipes, the caller's line on COM1 and its
// hang-up, exit codes and signals.
#include "e2e/harness/harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

namespace e2e {
namespace {

// The script goes to sh as one argument, so it needs no quoting beyond C++'s own. Every other
// option keeps its default, and a test changes just the fields it is about before it builds the
// Process.
RunOptions Shell(const std::string& script) {
  RunOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

TEST(HarnessScreen, RowsColoursBlinkAndCursor) {
  Process program(
      Shell("printf '\\033[2J\\033[H\\033[1;33mHello\\033[0m  \\r\\n"
            "\\033[44;32mWorld\\033[5mB\\033[0m\\r\\n\\033[91mred\\033[0;36mcyan\\033[?25l\\033[5;"
            "10H'; exit 3"));
  ASSERT_EQ(program.WaitForExit(), 3);
  Screen& screen = program.Console();
  EXPECT_EQ(screen.Row(1), "Hello");  // trailing blanks dropped
  EXPECT_EQ(screen.Row(2), "WorldB");
  EXPECT_EQ(screen.Row(3), "redcyan");
  EXPECT_EQ(screen.Row(0), "");
  // SGR 33 is ANSI index 3 and bold makes it 11; ToPc maps 11 & 7 = 3 to 6 and adds 8 again,
  // giving 14.
  EXPECT_EQ(screen.Foreground(1, 1), 14);  // bold yellow is PC yellow
  EXPECT_EQ(screen.Background(1, 1), 0);
  EXPECT_EQ(screen.Foreground(1, 2), 2);
  EXPECT_EQ(screen.Background(1, 2), 1);  // ANSI blue is PC 1
  EXPECT_FALSE(screen.Blink(5, 2));
  EXPECT_TRUE(screen.Blink(6, 2));
  // Bright without bold: SGR 91 is index 9, whose low bits 1 map to PC 4, plus 8.
  EXPECT_EQ(screen.Foreground(1, 3), 12);   // bright red from SGR 91
  EXPECT_EQ(screen.Foreground(4, 3), 3);    // ANSI cyan is PC 3
  EXPECT_EQ(screen.Foreground(20, 20), 7);  // default colours: light grey on black
  EXPECT_EQ(screen.CursorColumn(), 10);
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_TRUE(screen.Contains("World"));
  EXPECT_EQ(screen.Text().substr(0, 13), "Hello\nWorldB\n");
}

TEST(HarnessScreen, FeedsDirectlyAndKeepsUtf8Glyphs) {
  Screen screen(3, 10);
  screen.Feed("\xE2\x96\x88\xE2\x95\x90x\r\n\x1b[7mR");  // U+2588, U+2550
  EXPECT_EQ(screen.Row(1), "\xE2\x96\x88\xE2\x95\x90x");
  // Both colours are defaults here, so this checks that Foreground takes the cell's background,
  // and resolves it as a background, when reverse is set.
  EXPECT_EQ(screen.Foreground(1, 2), 0);  // reverse video: black on light grey
  EXPECT_EQ(screen.Background(1, 2), 7);
  EXPECT_EQ(screen.rows(), 3);
  EXPECT_EQ(screen.columns(), 10);
}

TEST(HarnessConsole, IsAControllingTerminalOf80By25WithAUtf8Locale) {
  // Set in the test's own environment, where a child would normally inherit it; the script's
  // ${...-unset} prints "unset" only if the variable is really absent there.
  setenv("QUORBAR_DRIVE_Q", "/nowhere", 1);
  RunOptions options = Shell(
      "stty size; [ -t 0 ] && [ -t 1 ] && echo both-tty; [ -t 2 ] || echo stderr-apart; "
      "echo \"$LANG ${QUORBAR_DRIVE_Q-unset} $EXTRA\"; echo oops >&2; pwd");
  options.env["EXTRA"] = "given";
  // Declared before the Process, so the working directory is removed only after the program has
  // ended.
  TempDir dir;
  options.cwd = dir.path();
  Process program(options);
  ASSERT_EQ(program.WaitForExit(), 0);
  unsetenv("QUORBAR_DRIVE_Q");
  Screen& screen = program.Console();
  EXPECT_EQ(screen.Row(1), "25 80");
  EXPECT_EQ(screen.Row(2), "both-tty");
  EXPECT_EQ(screen.Row(3), "stderr-apart");
  EXPECT_EQ(screen.Row(4), "C.UTF-8 unset given");
  EXPECT_NE(screen.Row(5).find("qbtest-"), std::string::npos);
  EXPECT_EQ(program.StderrBytes(), "oops\n");
}

TEST(HarnessConsole, AnswersTerminalQueriesAndTakesLocalKeys) {
  // Raw mode lets dd read the reply without waiting for a newline. The answer to ESC [6n at row 3,
  // column 5 is ESC [3;5R, six bytes, hence count=6.
  Process program(
      Shell("stty raw -echo; printf '\\033[3;5H\\033[6n'; reply=$(dd bs=1 count=6 2>/dev/null); "
            "case \"$reply\" in *'[3;5R') printf 'report ok\\r\\n';; *) printf 'report "
            "bad\\r\\n';; esac; "
            "key=$(dd bs=1 count=2 2>/dev/null); printf 'key %s\\r\\n' \"$key\"; stty sane"));
  ASSERT_TRUE(program.WaitForConsole("report ok"));
  // Typed only after the report is read, or the keys could land among the six bytes of the first
  // dd.
  program.TypeLocal("xy");
  ASSERT_TRUE(program.WaitForConsole("key xy"));
  EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(HarnessConsole, PipesGivePlainTextAndScriptedInput) {
  // cat returns only at end of input, so "done" also shows that stdin is closed after the scripted
  // bytes.
  RunOptions options = Shell("[ -t 1 ] || echo not-a-tty; cat; echo done");
  options.console_on_pty = false;
  options.stdin_bytes = "line one\nline two\n";
  Process program(options);
  ASSERT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(program.ConsoleBytes(), "not-a-tty\nline one\nline two\ndone\n");
  // The bytes hold bare line feeds, which alone would keep the cursor's column; the row must still
  // start at column 1.
  EXPECT_EQ(program.Console().Row(3), "line two");
  EXPECT_EQ(program.Console().Row(4), "done");
}

TEST(HarnessCaller, TalksOverCom1AndSeesTheHangUp) {
  // Descriptor 3 is the caller's line in both directions. The last cat blocks until that line
  // drops, so "line-dropped" reaches the console only after the hang-up.
  RunOptions options = Shell(
      "exec 3<>\"$QUORBAR_COM1\"; printf '\\033[1;32mready\\r\\n' >&3; read -r line <&3; "
      "printf 'got %s\\r\\n' \"$line\" >&3; cat <&3 >/dev/null 2>&1; echo line-dropped; exit 4");
  options.com1_on_pty = true;
  Process program(options);
  ASSERT_TRUE(program.WaitForCaller("ready"));
  EXPECT_EQ(program.Caller().Foreground(1, 1), 10);
  program.TypeRemote("ping\n");
  // Waiting for the line end too ensures the exact comparison of CallerBytes below sees the whole
  // answer.
  ASSERT_TRUE(program.WaitForCallerBytes("got ping\r\n"));
  EXPECT_EQ(program.Caller().Row(2), "got ping");
  EXPECT_EQ(program.CallerBytes(), "\x1b[1;32mready\r\ngot ping\r\n");  // nothing echoed
  program.HangUpCaller();
  EXPECT_EQ(program.WaitForExit(), 4);
  EXPECT_TRUE(program.Console().Contains("line-dropped"));
}

TEST(HarnessExit, TimeOutSignalAndAProgramThatCannotStart) {
  // With exec the shell becomes sleep, so the signal below reaches sleep itself and leaves no
  // child behind.
  Process sleeper(Shell("exec sleep 30"));
  EXPECT_EQ(sleeper.WaitForExit(200ms), -1);
  EXPECT_FALSE(sleeper.WaitForConsole("never", 100ms));
  sleeper.Signal(SIGTERM);
  EXPECT_EQ(sleeper.WaitForExit(), 128 + SIGTERM);

  RunOptions missing;
  missing.argv = {"/nonexistent/program"};
  Process failed(missing);
  EXPECT_EQ(failed.WaitForExit(), 127);
  EXPECT_NE(failed.StderrBytes().find("cannot run /nonexistent/program"), std::string::npos);
}

TEST(HarnessExit, DestructorEndsAProgramStillRunning) {
  int pid;
  {
    Process program(Shell("exec sleep 30"));
    pid = program.pid();
    ASSERT_GT(pid, 0);
  }
  // Signal 0 only tests whether the process exists. An unreaped zombie would still count, so the
  // destructor must wait as well as kill.
  EXPECT_NE(kill(pid, 0), 0);  // reaped, so gone
}

TEST(HarnessFiles, TempDirAndFileHelpers) {
  std::string kept;
  {
    TempDir dir;
    kept = dir.path();
    WriteFile(dir / "b.txt", CrLf({"a", "b"}));
    WriteFile(dir / "A.TXT", "");
    EXPECT_EQ(ReadFile(dir / "b.txt"), "a\r\nb\r\n");
    EXPECT_TRUE(Exists(dir / "A.TXT"));
    EXPECT_FALSE(Exists(dir / "c.txt"));
    // The order is by byte value, capitals first: 'A' is 65, 'b' is 98.
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"A.TXT", "b.txt"}));
  }
  EXPECT_FALSE(Exists(kept));
}

}  // namespace
}  // namespace e2e
