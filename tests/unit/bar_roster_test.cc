// Who the bar lists: location files that name the bar, of players whom a
// node info file names online; read from a real LORD directory.
#include "chatfiles/bar_roster.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bar/bar.h"
#include "bar_temp_dir.h"
#include "door/session/door_session.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"

namespace {

namespace console = platform::console;

class RosterTest : public bar_test::LordDirTest {
 protected:
  void SetUp() override {
    LordDirTest::SetUp();
    qb::door.caller.localMode = true;
    qb::OpenDoorText();
    console::Window(1, 1, 80, 25);
    console::ClrScr();
  }
  void Player(int record, const std::string& name) {
    std::string players = Get("PLAYER.DAT");
    players.resize(std::max(players.size(), static_cast<std::size_t>(record + 1) * 236), '\0');
    players[static_cast<std::size_t>(record) * 236] = static_cast<char>(name.size());
    players.replace(static_cast<std::size_t>(record) * 236 + 1, name.size(), name);
    Put("PLAYER.DAT", players);
  }
  void Online(int node, int record) {
    Put("INFO." + std::to_string(node), std::to_string(record) + "\r\n0\r\n\r\n\r\n0\r\nName\r\n");
  }
  void Location(int record, const std::string& title) {
    Put("OUT." + std::to_string(record), title + "\r\n");
  }
  static std::string Row(int y) {
    std::string row;
    for (int x = 1; x <= platform::kScreenColumns; ++x) {
      row += static_cast<char>(console::Screen().At(x, y).ch);
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
};

TEST_F(RosterTest, ListsOnlyPlayersInTheBarAndOnlineOnANode) {
  const std::string bar(qb::kBarTitle);
  for (int record = 0; record < 6; ++record) Player(record, "P" + std::to_string(record));
  Location(0, bar);
  Online(2, 0);      // in the bar, online on node 2
  Location(1, bar);  // a location file a crashed host left: online nowhere
  Location(2, "Some Other Module");
  Online(3, 2);  // online, in another module
  Online(4, 3);  // online, no location file
  Location(5, bar);
  Online(150, 5);      // node 150 counts
  Location(149, bar);  // a record beyond PLAYER.DAT, but online nowhere: not read

  const std::vector<qb::BarPlayer> players = qb::PlayersInBar().value();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].record, 0);
  EXPECT_EQ(players[0].node, 2);
  EXPECT_EQ(players[0].name, "P0");
  EXPECT_EQ(players[0].onlineName, "Name");
  EXPECT_EQ(players[1].record, 5);
  EXPECT_EQ(players[1].node, 150);

  qb::ListPeople();
  EXPECT_EQ(Row(1), "           P0");
  EXPECT_EQ(Row(2), "           P5");
  EXPECT_EQ(Row(3), "");
}

TEST_F(RosterTest, ALocationFileOfAPlayerOnlineNowhereListsNobody) {
  Player(0, "Ghost");
  Location(0, std::string(qb::kBarTitle));
  Online(1, 7);  // another player is online, not the ghost
  EXPECT_TRUE(qb::PlayersInBar().value().empty());
  qb::ListPeople();
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(console::WhereY(), 1);
}

TEST_F(RosterTest, ThePlayerOnSeveralNodesIsListedOnceAtTheLowest) {
  Player(0, "Twice");
  Location(0, std::string(qb::kBarTitle));
  Online(7, 0);
  Online(3, 0);
  const std::vector<qb::BarPlayer> players = qb::PlayersInBar().value();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].node, 3);
}

// A node whose bar session died (its guard stands, held by nobody) puts
// nobody in the bar; a live session's node, a node without a guard (another
// build's session) and one whose guard is being made count as ever. A
// player also online on a live node is listed there.
TEST_F(RosterTest, ANodeWhoseSessionDiedPutsNobodyInTheBar) {
  const std::string bar(qb::kBarTitle);
  for (int record = 0; record < 4; ++record) {
    Player(record, "P" + std::to_string(record));
    Location(record, bar);
  }
  Online(1, 0);
  Put("NACT1.RUN", "4242\r\n");  // left by a session that was killed
  Online(2, 1);
  const int live = ::open(Host("NACT2.RUN").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  Online(3, 2);  // no guard
  Online(4, 3);
  Put("NACT4.RUN", "");  // being made
  Online(5, 0);
  std::vector<int> nodes;
  for (const qb::BarPlayer& player : qb::PlayersInBar().value_or(std::vector<qb::BarPlayer>{})) {
    nodes.push_back(player.node);
  }
  EXPECT_EQ(nodes, (std::vector<int>{5, 2, 3, 4}));
  ::close(live);
}

}  // namespace
