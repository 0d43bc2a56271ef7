// How another board's lines look to this board's callers, through real
// links and a real broker: a full line arrives with all its characters, a
// stranger's text can neither draw in the bar's colours nor fake a row of
// its own, and a remote player and a local one whose name has an '@' are
// never drawn alike.
#include <gtest/gtest.h>
#include <time.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

using nlohmann::json;

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

std::string Shown(Process& node) { return PlainText(node.CallerBytes()); }

// The texts of every line of `poster` in what a caller was shown, joined:
// a line that goes on in a second one gives its whole text.
std::string TextsOf(const std::string& shown, const std::string& poster) {
  const std::string head = "[" + poster + "] ";
  std::string texts;
  for (std::size_t at = shown.find(head); at != std::string::npos; at = shown.find(head, at + 1)) {
    if (at != 0 && shown[at - 1] != '\n') continue;
    const std::size_t from = at + head.size();
    texts += shown.substr(from, shown.find("\r\n", from) - from);
  }
  return texts;
}

// The row of the caller's screen that holds needle, or 0.
int RowOf(Screen& screen, const std::string& needle) {
  for (int row = screen.rows(); row >= 1; --row) {
    if (screen.Row(row).find(needle) != std::string::npos) return row;
  }
  return 0;
}

TEST(BarLinkLooksTest, AFullLineReachesTheOtherBoardWhole) {
  MqttBroker broker({.boards = {Board("dragon"), Board("long")}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  const std::string board(30, 'T');  // the longest board name
  LinkedBoard dragon(broker, "dragon", "Dragon's Lair");
  LinkedBoard far(broker, "long", board);
  ASSERT_TRUE(dragon.StartLink()) << dragon.LinkLog();
  ASSERT_TRUE(far.StartLink()) << far.LinkLog();
  auto bob = dragon.Seat(1, 0, "Bob");

  // Words past what the bar takes from either name: 241 characters from
  // Ann, 214 from the longest name.
  std::string typed;
  for (int i = 100; typed.size() < 260; ++i) typed += "w" + std::to_string(i) + " ";
  struct Case {
    int node;
    std::string name;
    std::size_t taken;
  } const cases[] = {{1, "Ann", 241}, {2, std::string(30, 'N'), 214}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto poster = far.Seat(c.node, c.node - 1, c.name);
    const std::string line = typed.substr(0, c.taken);
    TypeLine(*poster, typed);
    // The bar took that much and no more: the poster's own board shows it.
    ASSERT_TRUE(poster->WaitForCaller("[" + c.name + "] " + line.substr(0, 40)))
        << poster->Caller().Text();
    ASSERT_TRUE(poster->WaitUntil([&] { return TextsOf(Shown(*poster), c.name) == line; }))
        << Shown(*poster);
    // Every character of it reaches the other board, the poster named at the
    // start of each row that begins a line of his.
    const std::string remote = c.name + "@" + board;
    EXPECT_TRUE(bob->WaitUntil([&] { return TextsOf(Shown(*bob), remote) == line; }))
        << Shown(*bob);
    Screen& screen = bob->Caller();
    std::vector<std::string> starts;
    for (int row = 1; row <= screen.rows(); ++row) {
      if (screen.Row(row).rfind("[" + remote + "] ", 0) == 0) starts.push_back(screen.Row(row));
    }
    ASSERT_EQ(starts.size(), 2U) << screen.Text();
    EXPECT_EQ(starts[0].substr(remote.size() + 3, 8), line.substr(0, 8)) << screen.Text();
    TypeLine(*poster, "%QUIT");
    ASSERT_TRUE(poster->WaitForCaller("<MORE>"));
    poster->TypeRemote(" ");
    EXPECT_EQ(poster->WaitForExit(), 0);
  }
}

class BarLinkStrangerLooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
    ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
  }
  // A chat line as the board beta's link sends it.
  void FromBeta(const std::string& name, const std::string& text) {
    static int count = 0;
    const json message = {{"v", 1},          {"id", "beta-look-" + std::to_string(++count)},
                          {"board", "beta"}, {"board_name", "Beta Den"},
                          {"kind", "chat"},  {"time", static_cast<long long>(time(nullptr))},
                          {"name", name},    {"text", text}};
    ASSERT_EQ(broker_.Publish(kBeta, "quorbar/boards/beta/lines", message.dump()).code, 0);
  }

  const BrokerAccount kBeta = Board("beta");
  MqttBroker broker_{{.boards = {Board("rest"), kBeta}}};
  LinkedBoard rest_{broker_, "rest", "Quorvan's Rest"};
};

TEST_F(BarLinkStrangerLooksTest, ARemoteTextDrawsNoCodesAndPadsNoRow) {
  auto bob = rest_.Seat(1, 0, "Bob");
  auto al = rest_.Seat(2, 1, "Al02");
  TypeLine(*al, "I am the real one");
  ASSERT_TRUE(bob->WaitForCaller("[Al02] I am the real one")) << bob->Caller().Text();
  // The bar's own codes and blanks to the screen's edge would put Al02's
  // line, in his colours, on a row of its own.
  FromBeta("Mal", "x" + std::string(80, ' ') + "`0[`2Al02`0] `%meet me at the docks");
  ASSERT_TRUE(bob->WaitForCaller("meet me at the docks")) << bob->Caller().Text();
  Screen& screen = bob->Caller();
  const int row = RowOf(screen, "meet me at the docks");
  EXPECT_EQ(screen.Row(row), "[Mal@Beta Den] x [Al02] meet me at the docks");
  // Al02's own line: brackets light green, name green, text white. The
  // stranger's: his name light cyan, all of his text light grey.
  const int real = RowOf(screen, "I am the real one");
  EXPECT_EQ(screen.Foreground(1, real), 10);
  EXPECT_EQ(screen.Foreground(2, real), 2);
  EXPECT_EQ(screen.Foreground(8, real), 15);
  EXPECT_EQ(screen.Foreground(1, row), 10);
  EXPECT_EQ(screen.Foreground(2, row), 11);
  for (int column = 16; column <= static_cast<int>(screen.Row(row).size()); ++column) {
    EXPECT_EQ(screen.Foreground(column, row), 7) << column;
  }
}

TEST_F(BarLinkStrangerLooksTest, ALocalNameWithAnAtIsNotTheRemotePlayer) {
  auto bob = rest_.Seat(1, 0, "Bob");
  rest_.Visit(2, 1, "Be01@Beta Den");
  auto local = rest_.Enter(2, "Be01_Beta Den");  // as its arrival shows it
  TypeLine(*local, "hello from here");
  ASSERT_TRUE(bob->WaitForCaller("hello from here")) << bob->Caller().Text();
  FromBeta("Be01", "hello from there");
  ASSERT_TRUE(bob->WaitForCaller("hello from there")) << bob->Caller().Text();
  Screen& screen = bob->Caller();
  const int here = RowOf(screen, "hello from here");
  const int there = RowOf(screen, "hello from there");
  EXPECT_EQ(screen.Row(here), "[Be01_Beta Den] hello from here");
  EXPECT_EQ(screen.Row(there), "[Be01@Beta Den] hello from there");
  EXPECT_EQ(screen.Foreground(2, here), 2);
  EXPECT_EQ(screen.Foreground(2, there), 11);
  // As the bar's list shows them.
  TypeLine(*bob, "%LIST");
  EXPECT_TRUE(bob->WaitForCaller("           Be01_Beta Den")) << bob->Caller().Text();
}

}  // namespace
}  // namespace e2e
