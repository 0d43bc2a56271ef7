// The console through real descriptors: each test forks a child whose
// standard input and output are a pipe or a pty, lets it use the console,
// and checks what came out, what the child read and how it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "platform/console/console.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/idle_wait.h"

namespace {

namespace console = platform::console;

struct ChildResult {
  std::string output;
  int exit_code = -1;
};

// Runs body in a child with stdin fed from input (then closed) and stdout
// a pipe, under the locale given (LC_ALL); the child ends through Halt(0)
// unless body ends it first. A child that has not ended after ten seconds
// is killed (it notes SIGTERM as a hang-up), so a console that waits for
// ever fails the test instead of holding up the run.
ChildResult RunPiped(const std::string& input, const std::function<void()>& body,
                     const char* locale = "C") {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    setenv("LC_ALL", locale, 1);
    console::Init();
    body();
    platform::Halt(0);
  }
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
      ADD_FAILURE() << "the child did not end; it wrote: " << result.output;
      kill(pid, SIGKILL);
      break;
    }
    char buf[4096];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return result;
}

TEST(ConsolePlain, WritesTheCharactersWithLineEndsAsNewlines) {
  const ChildResult r = RunPiped("", [] {
    console::TextColor(14);
    console::TextBackground(1);
    console::Write("Hello\r\nA\rB\n");
    console::GotoXY(5, 5);
    console::ClrScr();
    console::ClrEol();
    console::Write("\aend\b");
    console::WriteLine("x");
    console::PutChars(1, 1, "zz");
    console::Write("\r");
    console::Write("\n\xc4");
  });
  EXPECT_EQ(r.output, "Hello\nAB\n\aendx\n\n\xc4");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ConsolePlain, InputBytesAreKeysAndItsEndIsTheBreak) {
  const ChildResult r = RunPiped("ab\n\x1b[A\r\n\x7fz", [] {
    std::string seen;
    for (int i = 0; i < 9; ++i)
      seen += std::to_string(static_cast<unsigned char>(console::ReadKey())) + " ";
    seen += console::KeyPressed() ? "|pressed" : "|none";
    console::Write(seen);
    console::Present();
    console::ReadKey();  // nothing left, ever: ends the program
    console::Write("not reached");
  });
  // The wait that nothing can end says why the program ends.
  EXPECT_EQ(r.output,
            "97 98 13 27 91 65 13 127 122 |none\nThe keyboard input has ended: no key can come.\n");
  EXPECT_EQ(r.exit_code, 255);
}

TEST(ConsolePlain, LineInputIsEditedAndServesCharacterReads) {
  const ChildResult r = RunPiped("hel\blo\nxy\nrestful\njunk\x1bq\n", [] {
    std::string line, seen;
    console::ReadLine(line);
    seen += "[" + line + "]";
    for (int i = 0; i < 4; ++i) seen += std::to_string(console::ReadChar()) + " ";
    console::ReadLine(line, 4);
    seen += "[" + line + "]";
    console::ReadLine(line);  // ESC takes back what was typed
    seen += "[" + line + "]";
    console::Write(seen);
  });
  EXPECT_EQ(r.output,
            "helo\nxy\n\a\a\a"
            "rest\n"
            "q\n"
            "[helo]120 121 13 10 [rest][q]");
  EXPECT_EQ(r.exit_code, 0);
}

// Under a UTF-8 locale each typed character is one key, the code page 437
// character that shows it; under any other the bytes are the keys.
TEST(ConsolePlain, Utf8KeysAreTheCodePage437CharactersTheyShow) {
  const std::string typed =
      "\xC3\xA9\xE2\x94\x80\xE2\x82\xAC"
      "a\xC3";
  auto read_all = [] {
    std::string seen;
    while (!console::InputEnded())
      seen += std::to_string(static_cast<unsigned char>(console::ReadKey())) + " ";
    console::Write(seen);
  };
  EXPECT_EQ(RunPiped(typed, read_all, "C.UTF-8").output, "130 196 63 97 63 ");
  EXPECT_EQ(RunPiped(typed, read_all, "en_US.utf8").output, "130 196 63 97 63 ");
  EXPECT_EQ(RunPiped(typed, read_all, "C").output, "195 169 226 148 128 226 130 172 97 195 ");
}

// A line keeps the control characters typed into it; the echo shows them
// as ^ and a letter (a tab as blanks to the next column of eight), and
// Backspace takes back the whole echo of one.
TEST(ConsolePlain, LineInputKeepsControlCharacters) {
  const ChildResult r = RunPiped(
      "caf\xC3\xA9\tx\x01\b\x02y\x1az\n",
      [] {
        std::string line;
        console::ReadLine(line);
        std::string row;
        for (int x = 1; x <= 16; ++x) row += static_cast<char>(console::Screen().At(x, 1).ch);
        // The plain writer shows control characters as "."; the line keeps them.
        const bool kept = line == "caf\x82\tx\x02y\x1az";
        console::Write(std::string(kept ? "kept" : "changed") + "[" + row + "]");
      },
      "C.UTF-8");
  EXPECT_EQ(r.output, "caf\x82\tx.y.z\nkept[caf\x82    x^By^Zz ]");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ConsolePlain, LineInputEndsTheProgramAtTheEndOfInput) {
  const ChildResult r = RunPiped("abc", [] {
    std::string line;
    console::ReadLine(line);
    console::Write("not reached");
  });
  EXPECT_EQ(r.output.find("not reached"), std::string::npos);
  EXPECT_EQ(r.exit_code, 255);
}

TEST(ConsolePlain, BreakKeyEndsTheNextRead) {
  const ChildResult typed = RunPiped(
      "a\x03"
      "b",
      [] {
        for (int i = 0; i < 50 && !console::KeyPressed(); ++i) platform::KeyWait(100);
        console::Write(console::BreakPending() ? "noted " : "missed ");
        console::Present();
        console::ReadKey();
        console::Write("not reached");
      });
  EXPECT_EQ(typed.output, "noted ");
  EXPECT_EQ(typed.exit_code, 255);

  const ChildResult signalled = RunPiped("k", [] {
    kill(getpid(), SIGINT);
    EXPECT_TRUE(console::KeyPressed());
    console::ReadKey();
    console::Write("not reached");
  });
  EXPECT_EQ(signalled.output, "");
  EXPECT_EQ(signalled.exit_code, 255);
}

// Reads the pty master until it has shown `want`, or about five seconds.
bool ReadUntil(int master, std::string& seen, const std::string& want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// The console on a pty of its own, in a child process whose terminal it is.
class ConsoleTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    // A child that a failed check left waiting is ended (it notes SIGTERM
    // as a hang-up); one the test waited for is gone already.
    int status = 0;
    if (child_ > 0 && waitpid(child_, &status, WNOHANG) == 0) {
      kill(child_, SIGKILL);
      waitpid(child_, &status, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // Forks; the child (0 returned) has the pty as its terminal, on standard
  // input and output.
  pid_t ForkOnPty() {
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(slave_, 0);
      dup2(slave_, 1);
      close(master_);
    }
    child_ = pid;
    return pid;
  }
  // The keyboard modes are back as they were before the console took them.
  void ExpectModesRestored() const {
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag & (ECHO | ICANON | ISIG), before_.c_lflag & (ECHO | ICANON | ISIG));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;

 private:
  termios before_{};
};

TEST_F(ConsoleTerminal, DrawsRawKeysAndRestoresTheTerminal) {
  const pid_t pid = ForkOnPty();
  if (pid == 0) {
    console::Init();
    console::TextColor(10);
    console::Write("Hi");
    const int first = static_cast<unsigned char>(console::ReadKey());
    const int second = static_cast<unsigned char>(console::ReadKey());
    const int third = static_cast<unsigned char>(console::ReadKey());
    console::Write("=" + std::to_string(first) + "," + std::to_string(second) + "," +
                   std::to_string(third) + "!");
    platform::Halt(first == 0 ? 0 : 1);
  }
  std::string seen;
  ASSERT_TRUE(ReadUntil(master_, seen, "Hi")) << seen;
  EXPECT_TRUE(seen.starts_with("\x1b[0m\x1b[H\x1b[2J")) << seen.substr(0, 20);
  EXPECT_NE(seen.find("\x1b[0;92;40mH"), std::string::npos);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);

  ASSERT_EQ(write(master_, "\x1b[B\x7f", 4), 4);
  ASSERT_TRUE(ReadUntil(master_, seen, "!")) << seen;
  EXPECT_NE(seen.find("=0,80,8!"), std::string::npos) << seen;
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ReadUntil(master_, seen, "\x1b[0 q");
  EXPECT_NE(seen.find("\x1b[?25h"), std::string::npos);  // the cursor is left visible
  ExpectModesRestored();
}

// An exception nobody catches ends the program through std::terminate; the
// terminal is handed back all the same: keyboard out of raw mode, colours
// reset, the cursor shown below the screen.
TEST_F(ConsoleTerminal, AnAbortRestoresTheTerminal) {
  const pid_t pid = ForkOnPty();
  if (pid == 0) {
    signal(SIGABRT, SIG_DFL);
    console::Init();
    console::TextColor(12);
    console::SetCursorShape(0x20, 0);
    console::Write("Hi");
    console::Present();
    std::terminate();
  }
  std::string seen;
  ASSERT_TRUE(ReadUntil(master_, seen, "\x1b[0 q")) << seen;
  // (The pty's output processing makes the new line CR CR LF.)
  EXPECT_NE(seen.find("\x1b[0m\x1b[?7h\x1b[1;1H\r\r\n\x1b[?25h\x1b[0 q"), std::string::npos)
      << seen;
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  ExpectModesRestored();
}

}  // namespace
