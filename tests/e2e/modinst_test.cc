// The companion installer through the real modinst on a pty: the sysop's
// line typed at the console, and LORD's list compared byte for byte.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/harness/harness.h"

namespace e2e {
namespace {

const std::string kDescription = "`6Sorvenna `$Veldmarch";

class Modinst : public ::testing::Test {
 protected:
  std::unique_ptr<Process> Start(std::map<std::string, std::string> env = {}) {
    RunOptions options;
    options.argv = {MODINST_BINARY};
    options.cwd = dir_.path();
    options.env = env;
    auto program = std::make_unique<Process>(options);
    EXPECT_TRUE(program->WaitForConsole("Enter your Lord path eg: c:\\lord"))
        << program->Console().Text();
    return program;
  }
  // One run answering with keys; returns the exit code.
  int Run(const std::string& keys) {
    auto program = Start();
    program->TypeLocal(keys);
    const int code = program->WaitForExit();
    last_screen_ = program->Console().Text();
    return code;
  }

  TempDir dir_;
  std::string last_screen_;
};

TEST_F(Modinst, AppendsTheEntryWithTheAnswerAsTyped) {
  const std::vector<std::string> old = {"C:\\LORD\\BAR\\QUORBAR *", "Live Chat In Quorvan's Bar"};
  WriteFile(dir_ / "3RDPARTY.DAT", CrLf(old));
  auto program = Start();
  Screen& screen = program->Console();
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.Row(2), "Sorvenna");
  EXPECT_EQ(screen.Row(3), "");
  EXPECT_EQ(screen.Row(4), "Enter your Lord path eg: c:\\lord");
  // The cursor comes after the text, in a later read of the console.
  EXPECT_TRUE(program->WaitUntil([&] { return screen.CursorRow() == 5; })) << screen.CursorRow();
  // Backspace (DEL from the terminal) corrects the line.
  program->TypeLocal("c:\\Lx\x7f");
  program->TypeLocal("ord\r");
  ASSERT_TRUE(program->WaitForConsole("<Press A key>"));
  EXPECT_EQ(screen.Row(2), "Sorvenna the Veldmarch has been installed.");
  EXPECT_NE(screen.Row(3), "");  // the closing line
  EXPECT_EQ(screen.Row(4), "<Press A key>");
  EXPECT_EQ(program->WaitForExit(300ms), -1);  // waits for Enter
  program->TypeLocal("\r");
  // The second prompt is served from what is left of that line: no new wait.
  ASSERT_EQ(program->WaitForExit(), 0);
  EXPECT_EQ(screen.Row(6), "");
  EXPECT_EQ(screen.Row(7), "<Press A key>");
  std::vector<std::string> expected = old;
  expected.push_back("Tavik * c:\\Lord");
  expected.push_back(kDescription);
  EXPECT_EQ(ReadFile(dir_ / "3RDPARTY.DAT"), CrLf(expected));
  EXPECT_EQ(ListDirectory(dir_.path()), std::vector<std::string>{"3RDPARTY.DAT"});
}

TEST_F(Modinst, EmptyAnswerAndTwoRuns) {
  WriteFile(dir_ / "3rdparty.dat", "");
  ASSERT_EQ(Run("\r\r"), 0);
  EXPECT_EQ(ReadFile(dir_ / "3rdparty.dat"), CrLf({"Tavik * ", kDescription}));
  ASSERT_EQ(Run("d:\\games\\lord\r\r"), 0);
  EXPECT_EQ(ReadFile(dir_ / "3rdparty.dat"),
            CrLf({"Tavik * ", kDescription, "Tavik * d:\\games\\lord", kDescription}));
}

// The keyboard types UTF-8; the answer is stored in the PC's code page, one
// character for each typed, and a tab or other control character is kept.
TEST_F(Modinst, AnswerIsStoredInCodePage437WithItsControlCharacters) {
  WriteFile(dir_ / "3rdparty.dat", "");
  ASSERT_EQ(Run("c:\\caf\xC3\xA9\tx\x01\x7f\x02y\r\r"), 0);
  EXPECT_EQ(ReadFile(dir_ / "3rdparty.dat"), CrLf({"Tavik * c:\\caf\x82\tx\x02y", kDescription}));
}

TEST_F(Modinst, NoListInTheCurrentDirectory) {
  // The answer names a directory that holds a list; only the current one counts.
  TempDir lord;
  WriteFile(lord / "3rdparty.dat", CrLf({"X *", "Game X"}));
  auto program = Start();
  program->TypeLocal(lord.path() + "\r");
  ASSERT_TRUE(program->WaitForConsole("<Press A key>"));
  Screen& screen = program->Console();
  EXPECT_EQ(screen.Row(6), "Your 3rdparty.dat is not in this Directory.");
  EXPECT_EQ(screen.Row(7), "");
  EXPECT_EQ(screen.Row(8), "<Press A key>");
  EXPECT_EQ(program->WaitForExit(300ms), -1);
  program->TypeLocal("\r");
  ASSERT_EQ(program->WaitForExit(), 0);
  EXPECT_EQ(ListDirectory(dir_.path()), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(lord / "3rdparty.dat"), CrLf({"X *", "Game X"}));
}

TEST_F(Modinst, AFailedAppendIsARunTimeError) {
  WriteFile(dir_ / "3rdparty.dat", CrLf({"X *", "Game X"}));
  // The first file operation is the append's open.
  auto program = Start({{"QUORBAR_FAIL_FILE_OP", "1:5"}});
  program->TypeLocal("c:\\lord\r");
  ASSERT_EQ(program->WaitForExit(), 5);
  EXPECT_TRUE(program->Console().Contains("Runtime error 5 at ")) << program->Console().Text();
  EXPECT_EQ(ReadFile(dir_ / "3rdparty.dat"), CrLf({"X *", "Game X"}));
}

// A disk that fills in the middle of the entry: the host takes part of it
// and refuses the rest. The run ends with run-time error 101 and the list is
// as it was, never ending in half an entry that would shift LORD's pairs of
// lines.
TEST_F(Modinst, AFullDiskLeavesTheListAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "mount refused: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir_.path()};
  // The list fills its first page but for 10 bytes; a filler takes the rest.
  std::string list = CrLf({"X *", "Game X"});
  list += std::string(4086 - list.size(), ';') + "\r\n";
  ASSERT_EQ(list.size(), 4088u);
  WriteFile(dir_ / "3rdparty.dat", list);
  {
    std::ofstream fill(dir_ / "filler", std::ios::binary);
    const std::string block(1024, 'f');
    for (int i = 0; i < 64 && fill.write(block.data(), static_cast<std::streamsize>(block.size()));
         ++i) {
    }
  }
  EXPECT_EQ(Run("c:\\lord\r"), 101) << last_screen_;
  EXPECT_EQ(ReadFile(dir_ / "3rdparty.dat"), list);
}

}  // namespace
}  // namespace e2e
