// Two boards' bars joined by their real links through a real broker: the
// lines, actions and the entered and left notices of each reach the callers
// of the other with the poster's board, the other board's players are
// listed, a whisper crosses, and a board unlinked again is as it was before.
#include <gtest/gtest.h>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

class BarLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
    ASSERT_TRUE(dragon_.StartLink()) << dragon_.LinkLog() << broker_.log();
    ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
  }

  // `count` rows of the caller's screen from row `from` on.
  static std::vector<std::string> Rows(Screen& screen, int from, int count) {
    std::vector<std::string> rows;
    for (int r = from; r < from + count && r <= screen.rows(); ++r) rows.push_back(screen.Row(r));
    return rows;
  }
  static int RowOf(Screen& screen, const std::string& needle) {
    for (int row = screen.rows(); row >= 1; --row) {
      if (screen.Row(row).find(needle) != std::string::npos) return row;
    }
    return 0;
  }
  // %LIST, once its closing rule has shown: the rows between its rules.
  static std::vector<std::string> List(Process& node) {
    const std::size_t from = node.CallerBytes().size();
    TypeLine(node, "%LIST");
    const std::string rule = "-=-=-=-=-=-=-=-=-=-";
    EXPECT_TRUE(node.WaitUntil([&] {
      const std::string& bytes = node.CallerBytes();
      const std::size_t heading = bytes.find("People in the Bar", from);
      const std::size_t first = heading == std::string::npos ? heading : bytes.find(rule, heading);
      return first != std::string::npos &&
             bytes.find(rule, first + rule.size()) != std::string::npos;
    })) << node.Caller().Text();
    Screen& screen = node.Caller();
    std::vector<std::string> names;
    for (int r = RowOf(screen, "People in the Bar") + 2; r <= screen.rows(); ++r) {
      if (screen.Row(r).find(rule) != std::string::npos) break;
      names.push_back(screen.Row(r));
    }
    return names;
  }
  // Waits until the board's list of other boards' players is `bytes`
  // (empty: no such file or an empty one).
  static bool WaitForRoster(LinkedBoard& board, const std::string& bytes, Millis bound = 10000ms) {
    return board.link().WaitUntil([&] { return ReadFile(board.File("BARLINK.WHO")) == bytes; },
                                  bound);
  }

  MqttBroker broker_{{.boards = {Board("dragon"), Board("rest")}}};
  LinkedBoard dragon_{broker_, "dragon", "Dragon's Lair"};
  LinkedBoard rest_{broker_, "rest", "Quorvan's Rest"};
};

TEST_F(BarLinkTest, LinesActionsAndNoticesCrossBothWays) {
  auto bob = rest_.Seat(1, 0, "Bob");
  auto mara = dragon_.Seat(1, 0, "Mara");
  ASSERT_TRUE(bob->WaitForCaller("Mara@Dragon's Lair has entered the bar."))
      << bob->Caller().Text();
  auto tobin = dragon_.Seat(2, 1, "Tobin");
  ASSERT_TRUE(bob->WaitForCaller("Tobin@Dragon's Lair has entered the bar."));

  TypeLine(*mara, "hi from the lair");
  ASSERT_TRUE(bob->WaitForCaller("[Mara@Dragon's Lair] hi from the lair")) << bob->Caller().Text();
  TypeLine(*bob, "hello Mara");
  ASSERT_TRUE(mara->WaitForCaller("[Bob@Quorvan's Rest] hello Mara")) << mara->Caller().Text();
  ASSERT_TRUE(tobin->WaitForCaller("[Bob@Quorvan's Rest] hello Mara")) << tobin->Caller().Text();
  TypeLine(*bob, "%ACT waves");
  ASSERT_TRUE(mara->WaitForCaller("Bob@Quorvan's Rest waves")) << mara->Caller().Text();
  TypeLine(*tobin, "%ACT nods");
  ASSERT_TRUE(bob->WaitForCaller("Tobin@Dragon's Lair nods")) << bob->Caller().Text();

  // Tobin leaves: Bob is told; the line Mara posts next still comes once.
  TypeLine(*tobin, "%QUIT");
  ASSERT_TRUE(bob->WaitForCaller("Tobin@Dragon's Lair has left the bar.")) << bob->Caller().Text();
  TypeLine(*mara, "just us");
  ASSERT_TRUE(bob->WaitForCaller("[Mara@Dragon's Lair] just us"));
  EXPECT_EQ(Count(bob->CallerBytes(), "hi from the lair"), 1);
  EXPECT_EQ(Count(mara->CallerBytes(), "hello Mara"), 1);
}

TEST_F(BarLinkTest, OtherBoardsPlayersAreListedAndWhisperedTo) {
  auto mara = dragon_.Seat(1, 0, "Mara");
  auto tobin = dragon_.Seat(2, 1, "Tobin");
  ASSERT_TRUE(
      WaitForRoster(rest_, "Dragon's Lair\tMara\tdragon\r\nDragon's Lair\tTobin\tdragon\r\n"))
      << ReadFile(rest_.File("BARLINK.WHO")) << rest_.LinkLog();

  // The entry display lists this board's other players (none here), then
  // the other boards'.
  auto bob = rest_.Seat(1, 0, "Bob");
  Screen& screen = bob->Caller();
  const int people = RowOf(screen, "  people:");
  ASSERT_GT(people, 0) << screen.Text();
  EXPECT_EQ(Rows(screen, people + 2, 3),
            (std::vector<std::string>{"           Mara@Dragon's Lair",
                                      "           Tobin@Dragon's Lair", ""}));
  ASSERT_TRUE(WaitForRoster(dragon_, "Quorvan's Rest\tBob\trest\r\n")) << dragon_.LinkLog();
  EXPECT_EQ(List(*mara),
            (std::vector<std::string>{"           Tobin", "           Bob@Quorvan's Rest"}));

  // A whisper across reaches Bob's node only; Ann, beside him, sees nothing
  // of it, nor does Tobin of Bob's answer to Mara by name alone.
  auto ann = rest_.Seat(2, 1, "Ann");
  TypeLine(*mara, "%WHIS bob@quorvan meet me at dawn");
  ASSERT_TRUE(mara->WaitForCaller("[Mara Whispering]:  meet me at dawn")) << mara->Caller().Text();
  ASSERT_TRUE(bob->WaitForCaller("[Mara@Dragon's Lair Whispering]:  meet me at dawn"))
      << bob->Caller().Text();
  TypeLine(*bob, "%WHIS mara I will be there");
  ASSERT_TRUE(mara->WaitForCaller("[Bob@Quorvan's Rest Whispering]:  I will be there"))
      << mara->Caller().Text();
  TypeLine(*mara, "%WHIS zed hi");
  ASSERT_TRUE(mara->WaitForCaller("That user is not in the bar."));
  // A line after the whispers: whoever would have seen them has seen it.
  TypeLine(*bob, "done");
  ASSERT_TRUE(ann->WaitForCaller("[Bob] done"));
  ASSERT_TRUE(tobin->WaitForCaller("[Bob@Quorvan's Rest] done"));
  EXPECT_EQ(ann->CallerBytes().find("meet me"), std::string::npos);
  EXPECT_EQ(tobin->CallerBytes().find("I will be there"), std::string::npos);

  // A link that dies: its last will clears its players from the other
  // board's list once it has stayed away for the grace period, and the
  // other link writes no list at all.
  dragon_.KillLink();
  ASSERT_TRUE(WaitForRoster(rest_, "", 25000ms))
      << ReadFile(rest_.File("BARLINK.WHO")) << rest_.LinkLog();
  EXPECT_EQ(List(*bob), std::vector<std::string>{"           Ann"});
}

// The same session on a board that was linked and then unlinked and on one
// that never was: the callers see the same bytes, and no file of the link
// is left or written.
// SIGINT (Ctrl-C where the sysop runs it by hand) stops the link as SIGTERM
// does: the clean end, logged, with code 0.
TEST(BarLinkStopTest, InterruptStopsTheLinkAsTerminationDoes) {
  MqttBroker broker({.boards = {Board("dragon")}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  for (const int signal_number : {SIGTERM, SIGINT}) {
    LinkedBoard board(broker, "dragon", "Dragon's Lair");
    ASSERT_TRUE(board.StartLink()) << board.LinkLog();
    Process& link = board.link();
    link.Signal(signal_number);
    EXPECT_EQ(link.WaitForExit(15000ms), 0) << strsignal(signal_number) << board.LinkLog();
    EXPECT_NE(link.StderrBytes().find("barlink: stopped"), std::string::npos) << board.LinkLog();
  }
}

TEST(BarUnlinkedTest, AnUnlinkedBoardIsByteForByteOneNeverLinked) {
  MqttBroker broker({.boards = {Board("dragon"), Board("rest")}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  LinkedBoard unlinked(broker, "dragon", "Dragon's Lair");
  LinkedBoard other(broker, "rest", "Quorvan's Rest");
  LinkedBoard never(broker, "never", "Never Linked");
  ASSERT_TRUE(unlinked.StartLink()) << unlinked.LinkLog();
  ASSERT_TRUE(other.StartLink()) << other.LinkLog();
  auto bob = other.Seat(1, 0, "Bob");
  ASSERT_TRUE(unlinked.link().WaitUntil(
      [&] { return ReadFile(unlinked.File("BARLINK.WHO")) == "Quorvan's Rest\tBob\trest\r\n"; }));
  EXPECT_EQ(unlinked.StopLink(), 0);
  EXPECT_TRUE(Exists(unlinked.File("BARLINK.ON")));  // a stopped link leaves the board linked
  ToolResult unlink = RunTool({BARLINK_BINARY, "--unlink"}, unlinked.lord().path());
  EXPECT_EQ(unlink.code, 0) << unlink.output;
  EXPECT_NE(unlink.output.find("barlink: unlinked"), std::string::npos) << unlink.output;

  struct Session {
    std::string one, two;
  };
  auto run = [](LinkedBoard& board) {
    auto mara = board.Seat(1, 0, "Mara");
    auto tobin = board.Seat(2, 1, "Tobin");
    EXPECT_TRUE(mara->WaitForCaller("Tobin has entered the bar."));
    // Each line is typed once the last has been read (TypeLine waits for
    // the echo), and Tobin's node shows all before Mara's departure.
    for (const char* line : {"hello", "%ACT waves", "%WHIS bob hi", "%WHIS tobin psst", "%LIST"}) {
      TypeLine(*mara, line);
    }
    TypeLine(*mara, "%QUIT");
    EXPECT_TRUE(mara->WaitForCaller("<MORE>"));
    mara->TypeRemote(" ");
    EXPECT_EQ(mara->WaitForExit(), 0);
    EXPECT_TRUE(tobin->WaitForCaller("Mara has left the bar."));
    return Session{mara->CallerBytes(), tobin->CallerBytes()};
  };
  const Session before = run(never);
  const Session after = run(unlinked);
  EXPECT_EQ(after.one, before.one);
  EXPECT_EQ(after.two, before.two);
  for (const char* file :
       {"BARLINK.ON", "BARLINK.DAT", "BARLINK.WHO", "BARLINK.DAX", "BARLINK.WHX"}) {
    EXPECT_FALSE(Exists(unlinked.File(file))) << file;
  }
}

}  // namespace
}  // namespace e2e
