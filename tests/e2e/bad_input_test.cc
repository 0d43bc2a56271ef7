// Bad input on purpose, end to end: real QUORBAR nodes started by lordsim,
// fed garbage in the files a bar session reads and by a caller who floods
// the line. Each case ends in a defined result or a clear error (a run-time
// error with its log entry), never a crash or a hang, and the node's memory
// stays small while it shows a huge message file or takes a flood.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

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
// large input. The sanitizers keep freed memory in quarantine, so their
// builds get more room; a node that held a million-byte file in memory line
// by line would still exceed it.
constexpr long kGrowthBoundKiB = kSanitized ? 12 * 1024 : 2 * 1024;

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

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override { Lordsim({"init", lord_.path(), "--nodes", "2"}); }

  void Lordsim(std::vector<std::string> args) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.console_on_pty = false;
    Process program(options);
    ASSERT_EQ(program.WaitForExit(), 0) << program.StderrBytes();
  }

  // A player online on the node and in the bar, with a remote caller.
  void Visit(const std::string& node, int record, const std::string& name) {
    const std::string drop = lord_ / ("drop" + node);
    Lordsim({"visit", lord_.path(), "--node", node, "--record", std::to_string(record), "--name", name});
    ASSERT_TRUE(mkdir(drop.c_str(), 0755) == 0 || errno == EEXIST) << drop;
    Lordsim({"dropfile", drop, "--name", "Caller " + node});
    Lordsim({"remote", lord_.path(), "--node", node, "--drop", drop});
  }

  std::unique_ptr<Process> Start(const std::string& node) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY, "run", lord_.path(), "--node", node, "--quorbar", QUORBAR_BINARY};
    options.com1_on_pty = true;
    return std::make_unique<Process>(options);
  }

  // Started and through the entry display, idle in the bar.
  std::unique_ptr<Process> Enter(const std::string& node, const std::string& name) {
    std::unique_ptr<Process> p = Start(node);
    EXPECT_TRUE(p->WaitForCaller(name + " has entered the bar.", 20000ms)) << p->Caller().Text();
    return p;
  }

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

  TempDir lord_;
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
  EXPECT_LT(after - before, kGrowthBoundKiB) << "peak " << before << " KiB before, " << after << " after";

  // The node goes on as before.
  one->TypeRemote("still here\r");
  EXPECT_TRUE(one->WaitForCallerBytes("still here", 20000ms));
  EXPECT_TRUE(one->WaitForCaller("[Mara] still here"));
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
}

// A caller who floods the line: a long run of typing without Enter, every
// byte value in one line, then binary garbage with line ends in it. Each
// line is cut at 255 characters, control codes arrive as ".", the node
// keeps its memory and goes on as before. Node 2 is online but not in the
// bar, so its message file keeps what node 1 posted.
TEST_F(BadInputTest, CallerFloodAndEveryByteValue) {
  Visit("1", 0, "Mara");
  Lordsim({"online", lord_.path(), "--node", "2", "--record", "1", "--name", "Tobin"});
  auto one = Enter("1", "Mara");
  ASSERT_TRUE(one->WaitForCaller("-=-=-"));
  const long before = PeakResidentKiB(one->pid());
  std::remove((lord_ / "NACT2.DAT").c_str());  // the arrival

  // 64 KiB without Enter: every byte is echoed, the line keeps its first 255.
  std::string typing;
  for (int i = 0; i < 65536; ++i) typing += static_cast<char>('a' + i % 26);
  const std::size_t echoed = one->CallerBytes().size();
  Flood(*one, typing);
  ASSERT_TRUE(one->WaitUntil([&] { return one->CallerBytes().size() >= echoed + typing.size(); }, 60000ms));
  one->TypeRemote("\r");
  ASSERT_TRUE(one->WaitUntil([&] { return ReadFile(lord_ / "NACT2.DAT").find("\r\n") != std::string::npos; }));
  EXPECT_EQ(ReadFile(lord_ / "NACT2.DAT"), CrLf({"`0[`2Mara`0] `%" + typing.substr(0, 255)}));
  std::remove((lord_ / "NACT2.DAT").c_str());

  // Every byte value but Enter, Backspace and the command separator, then
  // more than fits. NUL and the Ctrl-A and Ctrl-N that a key read swallows
  // vanish; tab and 32 to 126 stay; every other code reads as ".".
  std::string every;
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\b' || b == ';') continue;
    every += static_cast<char>(b);
    if (b == 0 || b == 1 || b == 14) continue;
    expected += b == '\t' || (b >= 32 && b <= 126) ? static_cast<char>(b) : '.';
  }
  every += std::string(100, 'Z');
  expected = (expected + std::string(100, 'Z')).substr(0, 255);
  Flood(*one, every + "\r");
  ASSERT_TRUE(one->WaitUntil([&] { return ReadFile(lord_ / "NACT2.DAT").find("\r\n") != std::string::npos; }));
  EXPECT_EQ(ReadFile(lord_ / "NACT2.DAT"), CrLf({"`0[`2Mara`0] `%" + expected}));
  std::remove((lord_ / "NACT2.DAT").c_str());

  // 256 KiB of garbage, line ends and all. Keys that come while the node
  // posts and shows are dropped, so the caller tries until a line of his
  // own gets through.
  std::mt19937 random(11);
  Flood(*one, GarbageBytes(random, 256 * 1024));
  bool through = false;
  for (int attempt = 1; attempt <= 60 && !through; ++attempt) {
    const std::string ping = "ping " + std::to_string(attempt);
    one->TypeRemote("\r" + ping + "\r");
    through = one->WaitForCaller("[Mara] " + ping, 1000ms);
  }
  {std::ifstream st("/proc/" + std::to_string(one->pid()) + "/stat"); std::string x; std::getline(st, x); fprintf(stderr, "DEBUG stat %s\n", x.c_str());
   std::ifstream wc("/proc/" + std::to_string(one->pid()) + "/wchan"); std::getline(wc, x); fprintf(stderr, "DEBUG wchan %s bytes %zu\n", x.c_str(), one->CallerBytes().size());
   std::string t = one->CallerBytes().substr(one->CallerBytes().size() - 600); for (char c : t) fprintf(stderr, "%02x", (unsigned char)c); fprintf(stderr, "\n");
   system(("cat /proc/" + std::to_string(one->pid()) + "/stack; ls -la " + lord_.path()).c_str()); }
  ASSERT_TRUE(through) << one->Caller().Text();
  const long after = PeakResidentKiB(one->pid());
  EXPECT_LT(after - before, kGrowthBoundKiB) << "peak " << before << " KiB before, " << after << " after";
  // Whatever the garbage posted, no line holds more than 255 typed
  // characters, and none a byte that typing cannot give.
  std::istringstream posted(ReadFile(lord_ / "NACT2.DAT"));
  const std::string prefix = "`0[`2Mara`0] `%";
  std::size_t lines = 0;
  for (std::string line; std::getline(posted, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string text = line.substr(prefix.size());
    EXPECT_LE(text.size(), 255u);
    for (char c : text) EXPECT_TRUE(c == '\t' || (c >= 32 && c <= 126)) << static_cast<int>(c);
    ++lines;
  }
  EXPECT_GT(lines, 100u);
  EXPECT_FALSE(Exists(lord_ / "QUORBAR.ERR"));
  one->TypeRemote("%quit\r");
  ASSERT_TRUE(one->WaitForCaller("<MORE>", 20000ms));
  one->TypeRemote(" ");
  EXPECT_EQ(one->WaitForExit(20000ms), 0);
}

}  // namespace
}  // namespace e2e
