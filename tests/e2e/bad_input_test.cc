// Bad input on purpose, end to end: real QUORBAR nodes started by lordsim,
// fed garbage in the files a bar session reads and by a caller who floods
// the line. Each case ends in a defined result or a clear error (a run-time
// error with its log entry), never a crash or a hang, and the node's memory
// stays small while it shows a huge message file or takes a flood.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/harness.h"

namespace e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// How much a node's peak resident size may grow while it works through a
// large input; a node that held a million-byte file in memory line by line
// would exceed it. The sanitizers keep freed memory in quarantine, so their
// builds do not check it.
constexpr long kGrowthBoundKiB = 2 * 1024;

void ExpectSmallGrowth(long before, long after) {
  if (kSanitized) return;
  EXPECT_LT(after - before, kGrowthBoundKiB)
      << "peak " << before << " KiB before, " << after << " after";
}

const std::string kBarTitle = "Live Chat In Quorvan's Bar";

// Garbage of every byte value except the line ends and the Ctrl-Z that ends
// a text file, so that it stays one line of whatever length is asked.
std::string GarbageLine(std::mt19937& random, std::size_t length) {
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    const char c = static_cast<char>(random() % 256);
    if (c != '\r' && c != '\n' && c != '\x1A') out += c;
  }
  return out;
}

// Garbage of every byte value, line ends and Ctrl-Z included.
std::string GarbageBytes(std::mt19937& random, std::size_t length) {
  std::string out(length, '\0');
  for (char& c : out) c = static_cast<char>(random() % 256);
  return out;
}

// Peak resident size of a running process, in KiB (0 if it cannot be read).
long PeakResidentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

class BadInputTest : public BarLordTest {
 protected:
  BadInputTest() : BarLordTest(2) {}

  // Puts a whole file in place at once, as a node finishing its append
  // would leave it, so a node polling meanwhile never sees half of it.
  void PlaceFile(const std::string& name, const std::string& bytes) {
    WriteFile(lord_ / (".new-" + name), bytes);
    ASSERT_EQ(std::rename((lord_ / (".new-" + name)).c_str(), (lord_ / name).c_str()), 0);
  }

  // Types bytes in small pieces, taking the node's output between them, so
  // neither side of the line fills up while the other waits.
  static void Flood(Process& node, const std::string& bytes) {
    constexpr std::size_t kPiece = 256;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      node.TypeRemote(bytes.substr(at, kPiece));
      node.CallerBytes();
    }
  }

  static std::size_t Count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
      ++n;
    }
    return n;
  }
};

// A message file of a million bytes: binary garbage, lines far longer than
// 255 characters and a third of a million short lines. Every line is shown
// in file order, each cut after its 255th character, the file is gone
// afterwards, and the node's peak memory barely moves.
TEST_F(BadInputTest, MillionByteMessageFileIsShownCutInLittleMemory) {
  Visit("1", 0, "Mara");
  auto one = Enter("1", "Mara");
  ASSERT_TRUE(one->WaitForCaller("-=-=-"));
  const long before = PeakResidentKiB(one->pid());
  ASSERT_GT(before, 0);

  std::mt19937 random(7);
  std::string file = "first of the flood\r\n";
  file += GarbageLine(random, 20000) + "\r\n";
  file += "L" + std::string(299999, 'y') + "\r\n";
  for (int i = 0; i < 3; ++i) file += GarbageLine(random, 1000) + "\r\n";
  std::size_t short_lines = 0;
  while (file.size() < 1000000 - 64) {
    file += "s\r\n";
    ++short_lines;
  }
  file += "last of the flood\r\n";
  PlaceFile("NACT1.DAT", file);

  ASSERT_TRUE(one->WaitForCallerBytes("last of the flood", 120000ms));
  const std::string& shown = one->CallerBytes();
  const std::size_t first = shown.find("first of the flood");
  const std::size_t cut = shown.find("L" + std::string(254, 'y'));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(cut, std::string::npos);
  EXPECT_LT(first, cut);
  EXPECT_EQ(shown.find(std::string(255, 'y')), std::string::npos);  // cut after its 255th
  EXPECT_EQ(Count(shown, "s\r\n"), short_lines);
  EXPECT_TRUE(one->WaitUntil([&] { return !Exists(lord_ / "NACT1.DAT"); }));
  const long after = PeakResidentKiB(one->pid());
  RecordProperty("peak_kib_before", static_cast<int>(before));
  RecordProperty("peak_kib_after", static_cast<int>(after));
  ExpectSmallGrowth(before, after);

  // The node goes on as before.
  one->TypeRemote("still here\r");
  EXPECT_TRUE(one->WaitForCallerBytes("still here", 20000ms));
  EXPECT_TRUE(one->WaitForCaller("[Mara] still here"));
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
}

// A caller who floods the line: a long run of typing without Enter, every
// byte value in one line, then binary garbage with line ends in it. Each
// line stops where the others would no longer read it whole (255
// characters with the name and codes), control codes arrive as ".", the
// node keeps its memory and goes on as before. Node 2 is online but not in the
// bar, so its message file keeps what node 1 posted.
TEST_F(BadInputTest, CallerFloodAndEveryByteValue) {
  Visit("1", 0, "Mara");
  Lordsim({"online", lord_.path(), "--node", "2", "--record", "1", "--name", "Tobin"});
  auto one = Enter("1", "Mara");
  ASSERT_TRUE(one->WaitForCaller("-=-=-"));
  const long before = PeakResidentKiB(one->pid());
  std::remove((lord_ / "NACT2.DAT").c_str());  // the arrival

  // 64 KiB without Enter: the line keeps (and echoes) the first 240, the
  // most that a chat line of Mara's holds whole.
  const std::size_t kFits = 255 - std::string("`0[`2Mara`0] `%").size();
  std::string typing;
  for (int i = 0; i < 65536; ++i) typing += static_cast<char>('a' + i % 26);
  const std::size_t echoed = one->CallerBytes().size();
  Flood(*one, typing + "\r");
  ASSERT_TRUE(one->WaitUntil(
      [&] { return ReadFile(lord_ / "NACT2.DAT").find("\r\n") != std::string::npos; }, 60000ms));
  EXPECT_EQ(ReadFile(lord_ / "NACT2.DAT"), CrLf({"`0[`2Mara`0] `%" + typing.substr(0, kFits)}));
  EXPECT_EQ(one->CallerBytes().substr(echoed, kFits + 2), typing.substr(0, kFits) + "\r\n");
  std::remove((lord_ / "NACT2.DAT").c_str());

  // Every byte value but the line's editing keys (Enter, LF, Backspace, DEL)
  // and the command separator, then more than fits. NUL and the Ctrl-A and
  // Ctrl-N that a key read swallows vanish; tab, 32 to 126 and the PC's
  // letters and signs (128 to 254) stay as the same bytes; every other code
  // reads as ".".
  std::string every;
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n' || b == '\b' || b == 127 || b == ';') continue;
    every += static_cast<char>(b);
    if (b == 0 || b == 1 || b == 14) continue;
    const bool kept = b == '\t' || (b >= 32 && b <= 126) || (b >= 128 && b <= 254);
    expected += kept ? static_cast<char>(b) : '.';
  }
  every += std::string(100, 'Z');
  expected = (expected + std::string(100, 'Z')).substr(0, kFits);
  Flood(*one, every + "\r");
  ASSERT_TRUE(one->WaitUntil(
      [&] { return ReadFile(lord_ / "NACT2.DAT").find("\r\n") != std::string::npos; }));
  EXPECT_EQ(ReadFile(lord_ / "NACT2.DAT"), CrLf({"`0[`2Mara`0] `%" + expected}));
  std::remove((lord_ / "NACT2.DAT").c_str());

  // 256 KiB of garbage, line ends and all. Keys typed ahead while the node
  // posts and shows are dropped (most of the flood goes so), so the caller
  // tries until a line of his own gets through.
  std::mt19937 random(11);
  Flood(*one, GarbageBytes(random, 256 * 1024));
  bool through = false;
  for (int attempt = 1; attempt <= 60 && !through; ++attempt) {
    const std::string ping = "ping " + std::to_string(attempt);
    one->TypeRemote(ping + "\r");
    through = one->WaitForCaller("[Mara] " + ping, 1000ms);
  }
  ASSERT_TRUE(through) << one->Caller().Text();
  std::remove((lord_ / "NACT2.DAT").c_str());

  // Garbage lines one at a time, each read whole: what is posted holds no
  // more typed characters than fit and no byte that typing cannot give.
  // Backspace and the command separator are left out: a stacked command
  // waits for the next key, and both have tests of their own.
  constexpr int kGarbageLines = 100;
  for (int n = 1; n <= kGarbageLines; ++n) {
    std::string line = "g" + std::to_string(n) + " " + GarbageLine(random, random() % 600);
    std::erase(line, '\b');
    std::erase(line, ';');
    const std::string mark = "`%g" + std::to_string(n) + " ";
    Flood(*one, line + "\r");
    // Posted to node 2, then to node 1 itself; the next line may come once
    // node 1 has shown its own copy, or it would be typed ahead and dropped.
    const std::string shown = "[Mara] g" + std::to_string(n) + " ";
    ASSERT_TRUE(one->WaitUntil([&] {
      return ReadFile(lord_ / "NACT2.DAT").find(mark) != std::string::npos &&
             one->Caller().Contains(shown);
    })) << "line "
        << n;
  }
  const long after = PeakResidentKiB(one->pid());
  ExpectSmallGrowth(before, after);
  std::istringstream posted(ReadFile(lord_ / "NACT2.DAT"));
  const std::string prefix = "`0[`2Mara`0] `%";
  std::size_t lines = 0;
  for (std::string line; std::getline(posted, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string text = line.substr(prefix.size());
    EXPECT_LE(text.size(), kFits);
    for (char c : text) {
      const auto b = static_cast<unsigned char>(c);
      EXPECT_TRUE(b == '\t' || (b >= 32 && b <= 126) || (b >= 128 && b <= 254))
          << static_cast<int>(b);
    }
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<std::size_t>(kGarbageLines));
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  one->TypeRemote("%quit\r");
  ASSERT_TRUE(one->WaitForCaller("<MORE>", 20000ms));
  one->TypeRemote(" ");
  EXPECT_EQ(one->WaitForExit(20000ms), 0);
}

// The LORD files a session reads, garbled: over-long lines of garbage in
// the node info file around the lines the bar uses, location files that
// only look like the bar's, a player record of binary garbage. The session
// takes what it needs and runs.
TEST_F(BadInputTest, GarbledLordFilesGiveADefinedSession) {
  Visit("1", 0, "Mara");
  std::mt19937 random(3);
  std::vector<std::string> info(14);
  for (std::string& line : info) line = GarbageLine(random, 100000);
  info[0] = "0";
  info[5] = "`%Mara`0" + std::string(60, 'x');  // read up to 50, the name cut to 30
  info[13] = "CLEAN MODE ON";
  WriteFile(lord_ / "INFO.1", CrLf(info));
  // OUT.1 says the bar only before its garbage; OUT.2 names it in its first
  // line, garbage after; OUT.3 is garbage from the start.
  WriteFile(lord_ / "OUT.1", kBarTitle + GarbageLine(random, 100000) + "\r\n");
  WriteFile(lord_ / "OUT.2", kBarTitle + "\r\n" + GarbageBytes(random, 100000));
  WriteFile(lord_ / "OUT.3", GarbageBytes(random, 100000));
  Lordsim({"player", lord_.path(), "--record", "1", "--name", "Never"});
  Lordsim({"player", lord_.path(), "--record", "2", "--name", "Velda"});
  Lordsim({"player", lord_.path(), "--record", "3", "--name", "Never"});
  // Record 4: a length byte of 255 and garbage, in the bar through OUT.4.
  std::string players = ReadFile(lord_ / "PLAYER.DAT");
  players.resize(4 * 236);
  std::string garbage = GarbageLine(random, 236);
  garbage[0] = '\xFF';
  for (char& c : garbage) c = c == '`' ? 'x' : c;  // no colour codes to read
  players += garbage;
  WriteFile(lord_ / "PLAYER.DAT", players);
  Lordsim({"enter", lord_.path(), "--record", "4"});
  for (int record = 1; record <= 4; ++record) {
    const std::string node = std::to_string(record + 1);
    Lordsim({"online", lord_.path(), "--node", node, "--record", std::to_string(record)});
  }

  const std::string name = "Mara" + std::string(26, 'x');
  auto one = Enter("1", name);
  ASSERT_TRUE(one->WaitForCaller("-=-=-"));
  const std::string& shown = one->CallerBytes();
  EXPECT_NE(shown.find("           Velda"), std::string::npos);
  EXPECT_EQ(shown.find("Never"), std::string::npos);
  // Its control characters show harmless: a tab as a blank, the rest as ".".
  std::string name_shown = garbage.substr(1, 235);
  for (char& c : name_shown) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = c == '\t' ? ' ' : '.';
  }
  EXPECT_NE(shown.find("           " + name_shown + "\r\n"), std::string::npos);
  one->TypeRemote("damn\r");  // clean mode is on
  EXPECT_TRUE(one->WaitForCaller("[" + name + "] Darn")) << one->Caller().Text();
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
}

// A player file that ends inside the record a location file points at is
// run-time error 100, logged, and the player's location file goes.
TEST_F(BadInputTest, PlayerFileShorterThanTheRecordIsError100) {
  Visit("1", 0, "Mara");
  Lordsim({"player", lord_.path(), "--record", "3", "--name", "Velda"});
  Lordsim({"enter", lord_.path(), "--record", "3"});
  Lordsim({"online", lord_.path(), "--node", "2", "--record", "3"});
  const std::string players = ReadFile(lord_ / "PLAYER.DAT");
  ASSERT_EQ(players.size(), 4u * 236);
  WriteFile(lord_ / "PLAYER.DAT", players.substr(0, 3 * 236 + 100));
  auto one = Start("1");
  EXPECT_EQ(one->WaitForExit(20000ms), 100);
  EXPECT_NE(
      ReadFile(lord_ / "QUORBAR.ERR")
          .find(
              "Exitcode = 100\r\nI/O ERROR      :Disk read error, read past eof on Typed File\r\n"),
      std::string::npos);
  EXPECT_FALSE(Exists(lord_ / "OUT.0"));
}

// QUORBAR.dat: a first line of garbage is not the bar's business; a data
// directory of garbage or of more than a name can hold is a clear error.
TEST_F(BadInputTest, GarbledConfigurationIsReadOrAClearError) {
  std::mt19937 random(5);
  struct Case {
    std::string config;
    int exit_code;
  } const kCases[] = {
      {GarbageLine(random, 100000) + "\r\n\r\n", 0},
      {"C:\\\r\n" + std::string("bad\0dir\x01\xFF\\", 10) + "\r\n", 3},
      {"C:\\\r\n" + std::string(1000, 'D') + "\\\r\n", 3},
  };
  Visit("1", 0, "Mara");
  for (const Case& c : kCases) {
    std::remove((lord_ / "QUORBAR.ERR").c_str());
    Lordsim({"enter", lord_.path(), "--record", "0"});
    WriteFile(lord_ / "QUORBAR.dat", c.config);
    auto one = Start("1");
    if (c.exit_code == 0) {
      ASSERT_TRUE(one->WaitForCaller("Mara has entered the bar.", 20000ms)) << one->Caller().Text();
      one->TypeRemote("%quit\r");
      ASSERT_TRUE(one->WaitForCaller("<MORE>"));
      one->TypeRemote(" ");
    }
    EXPECT_EQ(one->WaitForExit(20000ms), c.exit_code) << c.config.substr(0, 40);
    if (c.exit_code != 0) {
      EXPECT_NE(ReadFile(lord_ / "QUORBAR.ERR")
                    .find("Exitcode = 3\r\nDOS ERROR      :Path not found\r\n"),
                std::string::npos);
    }
    EXPECT_FALSE(Exists(lord_ / "QUORBAR.daX"));
  }
}

// LORD's list of add-on modules full of junk lines far longer than 255
// characters: the editor lists them, installs in front of them, and keeps
// every old line whole.
TEST_F(BadInputTest, JunkAddOnListStillInstalls) {
  TempDir root;
  const std::string lord = root / "lord", module = root / "bar";
  ASSERT_EQ(mkdir(lord.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(module.c_str(), 0755), 0);
  std::mt19937 random(9);
  std::vector<std::string> old;
  for (int i = 0; i < 40; ++i) old.push_back(GarbageLine(random, 1000));
  WriteFile(lord + "/3RDPARTY.DAT", CrLf(old));

  RunOptions options;
  options.argv = {QUORBAR_BINARY, "CONFIG"};
  options.cwd = module;
  options.env = {{"QUORBAR_DRIVE_D", root.path()}};
  Process editor(options);
  ASSERT_TRUE(editor.WaitForConsole("Your Choice:")) << editor.Console().Text();
  editor.TypeLocal("i");
  ASSERT_TRUE(editor.WaitForConsole("main LORD directory:"));
  editor.TypeLocal(
      "\x19"
      "D:\\lord\r");  // Ctrl-Y clears the field first
  for (const char* step : {"<MORE>", "the performance of", "the daily happenings?", "Have fun!"}) {
    ASSERT_TRUE(editor.WaitForConsole(step, 20000ms)) << step << "\n" << editor.Console().Text();
    editor.TypeLocal(std::string(step) == "<MORE>" ? " " : "n");
  }
  editor.TypeLocal(" ");
  ASSERT_TRUE(editor.WaitForConsole("Your Choice:"));
  editor.TypeLocal("e");
  EXPECT_EQ(editor.WaitForExit(), 0);

  // The other modules' lines stay byte for byte, however long.
  EXPECT_EQ(ReadFile(lord + "/3RDPARTY.DAT"), CrLf({"D:\\bar\\QUORBAR *", kBarTitle}) + CrLf(old));
}

}  // namespace
}  // namespace e2e
