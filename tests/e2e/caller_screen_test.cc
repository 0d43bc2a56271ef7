// The caller's screen whatever the node's local screen: one bar session on a
// COM node with its local screen, on the same node with the local screen off
// (/V), and on a node whose standard input and output are the caller's (/S).
// The prompts that put the cursor back (the <MORE> of help and of %QUIT,
// the sysop's chat with its word wrap) must draw the same for the caller on
// each, row by row as his terminal shows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/harness/harness.h"
#include "e2e/shell_answers.h"

namespace e2e {
namespace {

struct NodeSetUp {
  const char* name;
  std::vector<std::string> switches;  // QUORBAR's, after the node number
  bool stdio;                         // the caller is on the console's pty
};

const std::vector<NodeSetUp> kNodeSetUps = {
    {"COM node", {}, false},
    {"local screen off", {"/V"}, false},
    {"standard streams", {"/S"}, true},
};

// A node's caller, wherever the set-up puts him.
class Caller {
 public:
  Caller(std::unique_ptr<Process> node, bool stdio) : node_(std::move(node)), stdio_(stdio) {}
  Process& node() { return *node_; }
  Screen& screen() { return stdio_ ? node_->Console() : node_->Caller(); }
  const std::string& bytes() { return stdio_ ? node_->ConsoleBytes() : node_->CallerBytes(); }
  void Type(const std::string& keys) {
    if (stdio_) {
      node_->TypeLocal(keys);
    } else {
      node_->TypeRemote(keys);
    }
  }
  bool WaitFor(const std::string& text) {
    return node_->WaitUntil([&] { return screen().Contains(text); }, 20000ms);
  }
  // Waits for bytes sent from the given offset on.
  bool WaitForBytes(const std::string& needle, std::size_t from, Millis timeout = 10000ms) {
    return node_->WaitUntil([&] { return bytes().find(needle, from) != std::string::npos; },
                            timeout);
  }
  // As a caller types after reading the screen: the first key again until
  // its echo shows the node reads the line (keys typed while it is busy are
  // dropped), then the rest.
  void TypeLine(const std::string& line) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const std::size_t from = bytes().size();
      Type(line.substr(0, 1));
      if (WaitForBytes(line.substr(0, 1), from, 1000ms)) break;
    }
    Type(line.substr(1) + "\r");
  }

 private:
  std::unique_ptr<Process> node_;
  bool stdio_;
};

// Each row's text, then its colours cell by cell (foreground, background as
// letters), so that a row compares whole.
std::vector<std::string> Rows(Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.rows(); ++row) {
    std::string colours;
    for (int column = 1; column <= screen.columns(); ++column) {
      colours += static_cast<char>('a' + screen.Foreground(column, row));
      colours += static_cast<char>('a' + screen.Background(column, row));
    }
    rows.push_back(screen.Row(row) + " | " + colours);
  }
  return rows;
}

class CallerScreenTest : public ::testing::Test {
 protected:
  // A LORD directory of two nodes, Mara on node 1 and Tobin on node 2, each
  // online, in the bar and with a remote caller.
  std::string Board(const std::string& name) {
    const std::string dir = root_ / name;
    Lordsim({"init", dir, "--nodes", "2"});
    for (const auto& [node, record, player] :
         std::vector<std::tuple<std::string, int, std::string>>{{"1", 0, "Mara"},
                                                                {"2", 1, "Tobin"}}) {
      const std::string drop = dir + "/drop" + node;
      Lordsim({"visit", dir, "--node", node, "--record", std::to_string(record), "--name", player});
      EXPECT_EQ(mkdir(drop.c_str(), 0755), 0) << drop;
      Lordsim({"dropfile", drop, "--name", "Caller " + node});
      Lordsim({"remote", dir, "--node", node, "--drop", drop});
    }
    return dir;
  }

  static std::unique_ptr<Process> Start(const std::string& dir, const std::string& node,
                                        const std::vector<std::string>& switches) {
    RunOptions options;
    options.argv = {LORDSIM_BINARY, "run", dir, "--node", node, "--quorbar", QUORBAR_BINARY, "--"};
    options.argv.insert(options.argv.end(), switches.begin(), switches.end());
    options.com1_on_pty = true;
    return std::make_unique<Process>(options);
  }

  TempDir root_;
};

// The session: %LIST, %HELP with its <MORE> and a key, a chat line from the
// other node, %QUIT with its <MORE> and a key. Every set-up gives the
// caller the screen of the COM node, and on it the prompts are gone where
// they stood: the chat line on the help's prompt row, the last row blank.
TEST_F(CallerScreenTest, BarSessionDrawsTheSameOnEveryLink) {
  std::vector<std::vector<std::string>> screens;
  for (const NodeSetUp& setup : kNodeSetUps) {
    SCOPED_TRACE(setup.name);
    const std::string dir = Board(std::to_string(screens.size()));
    Caller tobin(Start(dir, "2", {}), false);
    ASSERT_TRUE(tobin.WaitFor("Tobin has entered the bar.")) << tobin.screen().Text();
    Caller mara(Start(dir, "1", setup.switches), setup.stdio);
    Screen& screen = mara.screen();
    ASSERT_TRUE(mara.WaitFor("Mara has entered the bar.")) << screen.Text();

    mara.TypeLine("%LIST");
    ASSERT_TRUE(mara.WaitFor("People in the Bar"));
    std::size_t from = mara.bytes().size();
    mara.TypeLine("%HELP");
    ASSERT_TRUE(mara.WaitForBytes("<MORE>", from)) << screen.Text();
    from = mara.bytes().size();
    mara.Type("x");
    ASSERT_TRUE(mara.WaitForBytes("\x1b[K", from));
    tobin.TypeLine("hello there");
    ASSERT_TRUE(mara.WaitFor("[Tobin] hello there")) << screen.Text();
    from = mara.bytes().size();
    mara.TypeLine("%QUIT");
    ASSERT_TRUE(mara.WaitForBytes("<MORE>", from)) << screen.Text();
    from = mara.bytes().size();
    mara.Type(" ");
    ASSERT_TRUE(mara.WaitForBytes("\x1b[K", from));
    EXPECT_EQ(mara.node().WaitForExit(), 0);

    EXPECT_EQ(screen.Row(11), "       %WHIS -  Whisper something") << screen.Text();
    EXPECT_EQ(screen.Row(13), "[Tobin] hello there") << screen.Text();
    EXPECT_EQ(screen.Row(14), "%QUIT") << screen.Text();
    EXPECT_EQ(screen.Row(17), "\"Come back soon,\" Quorvin says as you leave.") << screen.Text();
    EXPECT_FALSE(screen.Contains("<MORE>")) << screen.Text();
    screens.push_back(Rows(screen));
    from = tobin.bytes().size();
    tobin.TypeLine("%QUIT");
    ASSERT_TRUE(tobin.WaitForBytes("<MORE>", from));
    tobin.Type(" ");
    EXPECT_EQ(tobin.node().WaitForExit(), 0);
  }
  ASSERT_EQ(screens.size(), kNodeSetUps.size());
  for (std::size_t i = 1; i < screens.size(); ++i) {
    for (std::size_t row = 0; row < screens[0].size(); ++row) {
      EXPECT_EQ(screens[i][row], screens[0][row])
          << kNodeSetUps[i].name << ", row " << row + 1 << " (against the COM node)";
    }
  }
}

// The sysop's chat (F2 at the local console) of a door with its local screen
// on and off: after a line end and a correction, the word being typed when
// the text reaches column 76 moves to the next row, and the caller gets the
// same bytes either way.
TEST(SysopChatScreen, LocalScreenOffWrapsAsTheScreenOn) {
  std::string words = "acd";
  for (int i = 0; i < 14; ++i) words += " word";
  const std::string keys = "hello\rab\bcd" + words.substr(3) + " longer last";
  std::vector<std::string> sent;
  std::vector<std::vector<std::string>> screens;
  for (const bool screenOff : {false, true}) {
    SCOPED_TRACE(screenOff ? "local screen off" : "local screen on");
    RunOptions options;
    options.argv = {PROGRAM_door_probe};
    if (screenOff) options.argv.push_back("--screen-off");
    options.com1_on_pty = true;
    Process door(options);
    ASSERT_TRUE(door.WaitForCallerBytes("READY\r\n> ")) << door.StderrBytes();
    door.TypeLocal("\x1bOQ");  // F2
    ASSERT_TRUE(door.WaitForCaller("The SysOp would like to talk to you!"));
    door.TypeLocal(keys);
    ASSERT_TRUE(door.WaitForCallerBytes("last"));
    door.TypeLocal("\x1b");
    // The chat's end reaches the waiting line read as a full stop.
    ASSERT_TRUE(door.WaitForCallerBytes("\x1b[0m."));
    Screen& screen = door.Caller();
    EXPECT_EQ(screen.Row(5), "hello");
    EXPECT_EQ(screen.Row(6), words) << screen.Text();
    EXPECT_EQ(screen.Row(7), "longer last.") << screen.Text();
    sent.push_back(door.CallerBytes());
    screens.push_back(Rows(screen));
  }
  EXPECT_EQ(sent[1], sent[0]);
  for (std::size_t row = 0; row < screens[0].size(); ++row)
    EXPECT_EQ(screens[1][row], screens[0][row]) << "row " << row + 1;
}

}  // namespace
}  // namespace e2e
