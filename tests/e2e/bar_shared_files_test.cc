// The shared directory under attack, through real nodes: names planted by
// another local user as links, FIFOs, devices and directories; terminal
// control sequences planted in a message file and in a player's name; a data
// directory every user may write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>

#include "e2e/bar_lord_fixture.h"

namespace e2e {
namespace {

constexpr const char* kSecret = "root's secret\r\n";

class BarSharedFilesTest : public BarLordTest {
 protected:
  BarSharedFilesTest() : BarLordTest(2) {}

  // Node 1 with its caller, the console on pipes (plain text: every byte the
  // console gets is there to look at).
  std::unique_ptr<Process> StartPlain(const std::string& node) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY, "run",       lord_.path(),  "--node",
                    node,           "--quorbar", QUORBAR_BINARY};
    options.com1_on_pty = true;
    options.console_on_pty = false;
    return std::make_unique<Process>(options);
  }

  TempDir outside_;  // a directory other than the shared one
};

// What another user may leave under a shared file's name.
struct Planted {
  const char* what;
  const char* name;  // in the case's name
  std::function<bool(const std::string& path, const TempDir& outside)> plant;
};

const std::vector<Planted>& PlantedKinds() {
  static const std::vector<Planted> kinds = {
      {"link to a file outside", "OutsideLink",
       [](const std::string& p, const TempDir& o) {
         return ::symlink((o / "secret").c_str(), p.c_str()) == 0;
       }},
      {"dangling link", "DanglingLink",
       [](const std::string& p, const TempDir& o) {
         return ::symlink((o / "created").c_str(), p.c_str()) == 0;
       }},
      {"FIFO", "Fifo",
       [](const std::string& p, const TempDir&) { return ::mkfifo(p.c_str(), 0666) == 0; }},
      {"link to /dev/zero", "DevZeroLink",
       [](const std::string& p, const TempDir&) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
      {"device node (root only)", "DeviceNode",
       [](const std::string& p, const TempDir&) {
         return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
       }},
      {"directory", "Directory",
       [](const std::string& p, const TempDir&) { return ::mkdir(p.c_str(), 0777) == 0; }},
  };
  return kinds;
}

// How a node must answer a planted name.
enum class Answer {
  kRunTimeError5,  // a file it must write is no file: run-time error 5, logged
  kRuns,           // a file it may do without: it goes on, and a hang-up ends it
};

// The shared files a node uses, each with what the node does with it and
// how it must answer a name planted there; the lock files' rows belong with
// the lock protocol and are added here the same way (name, session steps,
// answer).
struct SharedFile {
  const char* name;
  Answer answer;
  const char* typed;     // a line the caller types once in the bar, or empty
  const char* expected;  // what that line shows
};

const std::vector<SharedFile>& SharedFiles() {
  static const std::vector<SharedFile> files = {
      // The node's own message file: its arrival is posted there first.
      {"NACT1.DAT", Answer::kRunTimeError5, "", ""},
      // Its own rescan signal, left at entry for every present node.
      {"RESCAN1.NOW", Answer::kRunTimeError5, "", ""},
      // Another node's info file: that node is not online, and a whisper
      // skips it.
      {"INFO.2", Answer::kRuns, "%WHIS Tobin psst", "That user is not in the bar."},
  };
  return files;
}

// One case: a kind of planted name under one shared file's name.
struct PlantedCase {
  SharedFile file;
  Planted kind;
};

std::vector<PlantedCase> PlantedCases() {
  std::vector<PlantedCase> cases;
  for (const SharedFile& file : SharedFiles()) {
    for (const Planted& kind : PlantedKinds()) cases.push_back({file, kind});
  }
  return cases;
}

void PrintTo(const PlantedCase& c, std::ostream* out) {
  *out << c.file.name << ", " << c.kind.what;
}

std::string CaseName(const ::testing::TestParamInfo<PlantedCase>& info) {
  std::string name = std::string(info.param.file.name) + "_" + info.param.kind.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class PlantedNameTest : public BarSharedFilesTest,
                        public ::testing::WithParamInterface<PlantedCase> {};

// Every kind of planted name for each shared file a node uses: nothing
// outside is touched, and the node either ends with its run-time error or
// goes on and ends at a hang-up; it never hangs.
TEST_P(PlantedNameTest, TouchesNothingOutsideAndNeverHangs) {
  const SharedFile& row = GetParam().file;
  const Planted& kind = GetParam().kind;
  WriteFile(outside_ / "secret", kSecret);
  Visit("1", 0, "Mara");
  const std::string planted = lord_ / row.name;
  if (!kind.plant(planted, outside_)) {
    ASSERT_EQ(errno, EPERM);  // mknod as an ordinary user
    GTEST_SKIP() << "only root may make a device node";
  }
  auto node = Start("1");
  const bool decided = node->WaitUntil(
      [&] {
        return node->Caller().Contains("has entered the bar.") || Exists(lord_ / "QUORBAR.ERR");
      },
      15000ms);
  ASSERT_TRUE(decided) << node->Console().Text();
  if (row.answer == Answer::kRunTimeError5) {
    EXPECT_EQ(node->WaitForExit(5000ms), 5);
    EXPECT_NE(ReadFile(lord_ / "QUORBAR.ERR").find("Exitcode = 5"), std::string::npos);
  } else {
    ASSERT_TRUE(node->WaitForCaller("Mara has entered the bar.", 5000ms));
    TypeLine(*node, row.typed);
    EXPECT_TRUE(node->WaitForCaller(row.expected, 5000ms)) << node->Caller().Text();
    const auto hung_up = std::chrono::steady_clock::now();
    node->HangUpCaller();
    // At once on a quiet machine (well within a second); the bound leaves
    // room for a suite that loads every core, and no hang fits under it.
    EXPECT_EQ(node->WaitForExit(3000ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, 3000ms);
    EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  }
  EXPECT_EQ(ReadFile(outside_ / "secret"), kSecret);
  EXPECT_FALSE(Exists(outside_ / "created"));
  EXPECT_EQ(node->CallerBytes().find("root's secret"), std::string::npos);
  // The planted entry is left as it was: no file of the node's.
  EXPECT_NE(std::filesystem::symlink_status(planted).type(), std::filesystem::file_type::regular);
}

INSTANTIATE_TEST_SUITE_P(Shared, PlantedNameTest, ::testing::ValuesIn(PlantedCases()), CaseName);

// Control sequences planted in a message file and in a player's name reach
// neither the caller's terminal nor the console: a clipboard write (OSC 52),
// a title change, a DCS request, a cursor position query and ENQ each show
// as text with their control characters as full stops.
TEST_F(BarSharedFilesTest, PlantedControlSequencesReachNoScreen) {
  const std::vector<std::string> sequences = {"\x1b]52;c;b3duZWQ=\x07", "\x1b]0;owned\x07",
                                              "\x1bP+q544e\x1b\\", "\x1b[6n", "\x05"};
  const std::vector<std::string> shown = {".]52;c;b3duZWQ=.", ".]0;owned.", ".P+q544e.\\", ".[6n",
                                          "."};
  std::string name = "Velda";
  for (const std::string& s : sequences) name += s;
  Visit("1", 0, "Mara");
  Lordsim({"player", lord_.path(), "--record", "1", "--name", name});
  Lordsim({"enter", lord_.path(), "--record", "1"});
  Lordsim({"online", lord_.path(), "--node", "2", "--record", "1"});
  for (bool console_on_pty : {true, false}) {
    std::filesystem::remove(lord_ / "NACT1.DAT");
    auto node = console_on_pty ? Start("1") : StartPlain("1");
    ASSERT_TRUE(node->WaitForCaller("Mara has entered the bar.", 20000ms)) << node->Caller().Text();
    std::string lines;
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      lines += "`0[`2Eve`0] `%line " + std::to_string(i) + sequences[i] + "end\r\n";
    }
    WriteFile(lord_ / "NACT1.DAT", lines);
    ASSERT_TRUE(node->WaitForCaller("line 4.end", 10000ms)) << node->Caller().Text();
    EXPECT_TRUE(node->Caller().Contains("Velda" + shown[0])) << node->Caller().Text();
    for (std::size_t i = 0; i < sequences.size(); ++i) {
      EXPECT_TRUE(node->Caller().Contains("line " + std::to_string(i) + shown[i] + "end")) << i;
      EXPECT_EQ(node->CallerBytes().find(sequences[i]), std::string::npos) << i;
      EXPECT_EQ(node->ConsoleBytes().find(sequences[i]), std::string::npos) << i;
    }
    // The caller gets ESC only for the bar's own colours and screen control;
    // the plain-text console gets none at all.
    EXPECT_EQ(node->CallerBytes().find('\x05'), std::string::npos);
    EXPECT_EQ(node->CallerBytes().find('\x07'), std::string::npos);
    if (!console_on_pty) {
      EXPECT_EQ(node->ConsoleBytes().find('\x1b'), std::string::npos);
      EXPECT_EQ(node->ConsoleBytes().find('\x05'), std::string::npos);
    }
    node->HangUpCaller();
    EXPECT_EQ(node->WaitForExit(5000ms), 0);
  }
}

// A data directory every user may write, without the sticky bit, gets a
// warning on the console at start; the session goes on. A sticky or
// group-only directory gets none.
TEST_F(BarSharedFilesTest, AWorldWritableDataDirectoryIsWarnedAbout) {
  Visit("1", 0, "Mara");
  for (const mode_t mode : {mode_t{0777}, mode_t{01777}, mode_t{02770}}) {
    ASSERT_EQ(::chmod(lord_.path().c_str(), mode), 0);
    auto node = StartPlain("1");
    ASSERT_TRUE(node->WaitForCaller("Mara has entered the bar.", 20000ms)) << node->ConsoleBytes();
    const bool warned = node->ConsoleBytes().find("is writable by every user") != std::string::npos;
    EXPECT_EQ(warned, mode == 0777) << std::oct << mode << "\n" << node->ConsoleBytes();
    EXPECT_EQ(node->CallerBytes().find("writable"), std::string::npos);
    node->HangUpCaller();
    EXPECT_EQ(node->WaitForExit(5000ms), 0);
  }
  ::chmod(lord_.path().c_str(), 0755);
}

}  // namespace
}  // namespace e2e
