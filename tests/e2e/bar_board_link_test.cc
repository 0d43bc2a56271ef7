// The nodes' side of the link between boards, through its files: with the
// link's mark in the data directory the nodes append a record of every line
// they post to the link's outbox (also while no link runs, as here) and list
// and whisper to the players of other boards that the link's roster names;
// without the mark they neither write nor read any file of the link.
#include <gtest/gtest.h>
#include <time.h>

#include <regex>
#include <sstream>

#include "e2e/bar_lord_fixture.h"
#include "e2e/harness/harness.h"

namespace e2e {
namespace {

class BarBoardLinkTest : public BarLordTest {
 protected:
  BarBoardLinkTest() : BarLordTest(2) {}

  // The chat files in a data directory of their own, where the link's
  // files are looked for.
  void SetUp() override {
    BarLordTest::SetUp();
    ASSERT_EQ(mkdir(chat().c_str(), 0755), 0);
    std::string dos = "C:" + chat() + "/";
    for (char& c : dos) c = c == '/' ? '\\' : c;
    WriteFile(lord_ / "QUORBAR.dat", CrLf({"C:\\", dos}));
  }
  std::string chat() const { return lord_ / "chat"; }
  void Link() { WriteFile(chat() + "/BARLINK.ON", ""); }
  void Roster(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteFile(chat() + "/BARLINK.WHO", bytes);
  }

  static int RowOf(Screen& screen, const std::string& needle) {
    for (int row = screen.rows(); row >= 1; --row) {
      if (screen.Row(row).find(needle) != std::string::npos) return row;
    }
    return 0;
  }

  // The names that %LIST shows, once its closing rule has come.
  void ShowList(Process& node, std::vector<std::string>& names) {
    const std::size_t from = node.CallerBytes().size();
    TypeLine(node, "%LIST");
    const std::string rule = "-=-=-=-=-=-=-=-=-=-";
    ASSERT_TRUE(node.WaitUntil([&] {
      const std::string& bytes = node.CallerBytes();
      const std::size_t heading = bytes.find("People in the Bar", from);
      const std::size_t first = heading == std::string::npos ? heading : bytes.find(rule, heading);
      return first != std::string::npos &&
             bytes.find(rule, first + rule.size()) != std::string::npos;
    })) << node.Caller().Text();
    Screen& screen = node.Caller();
    names.clear();
    for (int r = RowOf(screen, "People in the Bar") + 2; r <= screen.rows(); ++r) {
      if (screen.Row(r).find(rule) != std::string::npos) break;
      names.push_back(screen.Row(r));
    }
  }

  // The outbox's records with the seconds field checked against the time of
  // the test and then replaced by "S".
  std::vector<std::string> Records(time_t from) {
    const std::string bytes = ReadFile(chat() + "/BARLINK.DAT");
    std::vector<std::string> records;
    const std::regex record("([CAELW])\t([0-9]+)\t(.*)");
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = bytes.substr(at, end - at);
      std::smatch m;
      EXPECT_TRUE(std::regex_match(line, m, record)) << line;
      if (m.empty()) continue;
      const long long seconds = std::stoll(m[2]);
      EXPECT_GE(seconds, static_cast<long long>(from)) << line;
      // time() may read a coarser clock, a tick behind the nodes'.
      EXPECT_LE(seconds, static_cast<long long>(time(nullptr)) + 1) << line;
      records.push_back(m[1].str() + "\tS\t" + m[3].str());
    }
    EXPECT_EQ(at, bytes.size()) << "a record without its line end";
    return records;
  }

  void Quit(Process& node) {
    TypeLine(node, "%quit");
    ASSERT_TRUE(node.WaitForCaller("<MORE>")) << node.Caller().Text();
    node.TypeRemote(" ");
    EXPECT_EQ(node.WaitForExit(), 0);
  }
};

TEST_F(BarBoardLinkTest, LinkedNodesHandEveryLineTheyPostToTheOutboxInOrder) {
  Link();
  Roster({"Dragon's Lair\tVelda\tdragon"});
  const time_t from = time(nullptr);
  Visit("1", 0, "Ma\tra", /*clean=*/true);  // a TAB in a name cannot split a record
  Visit("2", 1, "`%Tobin");
  auto one = Enter("1", "Ma ra");
  auto two = Enter("2", "Tobin");
  ASSERT_TRUE(one->WaitForCaller("Tobin has entered the bar."));

  TypeLine(*one, "damn it");
  ASSERT_TRUE(two->WaitForCaller("[Ma ra] Darn it")) << two->Caller().Text();
  TypeLine(*two, "%ACT waves `%brightly");
  ASSERT_TRUE(one->WaitForCaller("Tobin waves brightly")) << one->Caller().Text();
  TypeLine(*one, "%WHIS velda psst");  // no player of this board: the one of another
  ASSERT_TRUE(one->WaitForCaller("[Ma ra Whispering]:  psst")) << one->Caller().Text();
  // A record whose take found the outbox's lock held waits in its node for
  // the next look; the other node's departure is not ordered with it.
  ASSERT_TRUE(one->WaitUntil(
      [&] { return ReadFile(chat() + "/BARLINK.DAT").find("\tVelda@\t") != std::string::npos; }));
  TypeLine(*one, "%WHIS tobin here");  // a player of this board: nothing for the link
  ASSERT_TRUE(two->WaitForCaller("[Ma ra Whispering]:  here")) << two->Caller().Text();
  Quit(*two);
  one->HangUpCaller();  // a departure without %QUIT goes to the link too
  EXPECT_EQ(one->WaitForExit(), 0);

  EXPECT_EQ(Records(from), (std::vector<std::string>{
                               "E\tS\t1\tMa.ra\t\t",
                               "E\tS\t2\tTobin\t\t",
                               "C\tS\t1\tMa.ra\t\tDarn it",
                               "A\tS\t2\tTobin\t\twaves `%brightly",
                               "W\tS\t1\tMa.ra\tVelda@\t psst",
                               "L\tS\t2\tTobin\t\t",
                               "L\tS\t1\tMa.ra\t\t",
                           }));
  EXPECT_FALSE(Exists(chat() + "/BARLINK.DAX"));
  EXPECT_FALSE(Exists(chat() + "/BARLINK.WHX"));
}

TEST_F(BarBoardLinkTest, OtherBoardsPlayersFollowThisBoardsInTheEntryDisplayAndTheList) {
  Link();
  Roster({"Bree\tAnna", "Dragon's Lair\tMara"});
  Visit("1", 0, "Tobin");
  Visit("2", 1, "Velda");
  auto one = Enter("1", "Tobin");
  Screen& c1 = one->Caller();
  const int top = RowOf(c1, "Quorvan's Bar - Halverine");
  ASSERT_GT(top, 0) << c1.Text();
  EXPECT_EQ(c1.Row(top + 4), "  people:");
  EXPECT_EQ(c1.Row(top + 5), "");
  EXPECT_EQ(c1.Row(top + 6), "           Velda");
  EXPECT_EQ(c1.Row(top + 7), "           Anna@Bree");
  EXPECT_EQ(c1.Row(top + 8), "           Mara@Dragon's Lair");
  EXPECT_EQ(c1.Row(top + 9), "");
  EXPECT_EQ(c1.Row(top + 10), " Type %HELP  for assistance.");

  // The list reads the roster as it stands now.
  Roster({"Bree\tAnna", "Dusk\t`4Corin`0", "Dusk, a line without a TAB"});
  std::vector<std::string> names;
  ShowList(*one, names);
  EXPECT_EQ(names, (std::vector<std::string>{"           Velda", "           Anna@Bree",
                                             "           Corin@Dusk"}));
  // Nobody left on other boards: the list is this board's.
  std::remove((chat() + "/BARLINK.WHO").c_str());
  ShowList(*one, names);
  EXPECT_EQ(names, std::vector<std::string>{"           Velda"});
}

TEST_F(BarBoardLinkTest, WhispersReachPlayersOfOtherBoardsByNameAndBoard) {
  Link();
  Roster(
      {"Bree\tAnna\tbree", "Bree\tMara\tbree", "Dragon's Lair\tMara\tdragon", "Dusk\tVelda\tdusk"});
  Visit("1", 0, "Tobin");
  Visit("2", 1, "Velda");
  const time_t from = time(nullptr);
  auto one = Enter("1", "Tobin");
  struct Case {
    const char* typed;
    const char* shown;
  };
  constexpr Case kCases[] = {
      {"%WHIS mara@dragon meet me", "[Tobin Whispering]:  meet me"},  // by the board's id
      {"%whis MARA@Dragon's Lair at dawn", "[Tobin Whispering]:  at dawn"},
      {"%WHIS mara by the fire", "[Tobin Whispering]:  by the fire"},  // the link finds her
      {"%WHIS mara@bree by the well", "[Tobin Whispering]:  by the well"},
      {"%WHIS anna@dragon hi", "That user is not in the bar."},  // not on that board
      // A board nobody has: never this board's Velda, with "@drgaon" as her text.
      {"%WHIS velda@drgaon hi", "No linked board has that name."},
      {"%WHIS zed hi", "That user is not in the bar."},
      {"%WHIS velda by the well", "[Tobin Whispering]:  by the well"},       // this board's Velda
      {"%WHIS velda@dusk by the gate", "[Tobin Whispering]:  by the gate"},  // the other's
  };
  for (const Case& c : kCases) {
    TypeLine(*one, c.typed);
    // The answer on the row after the typed line's echo.
    ASSERT_TRUE(one->WaitUntil([&] {
      const int echo = RowOf(one->Caller(), c.typed);
      return echo > 0 && one->Caller().Row(echo + 1) == c.shown;
    })) << c.typed
        << "\n"
        << one->Caller().Text();
  }
  EXPECT_EQ(Records(from), (std::vector<std::string>{
                               "E\tS\t1\tTobin\t\t",
                               "W\tS\t1\tTobin\tMara@dragon\t meet me",
                               "W\tS\t1\tTobin\tMara@Dragon's Lair\t at dawn",
                               "W\tS\t1\tTobin\tMara@\t by the fire",
                               "W\tS\t1\tTobin\tMara@Bree\t by the well",
                               "W\tS\t1\tTobin\tVelda@Dusk\t by the gate",
                           }));
  EXPECT_EQ(
      ReadFile(chat() + "/NACT2.DAT"),
      CrLf({"`%Tobin `%has entered the bar.", "`0[`2Tobin `2Whispering`0]`2: `% by the well"}));
}

// A board that was never linked, or was unlinked, shows and writes what it
// did before there was a link: a roster left behind lists nobody and names
// no whisper's target, and no file of the link appears.
TEST_F(BarBoardLinkTest, AnUnlinkedBoardNeitherWritesNorReadsTheLinksFiles) {
  Roster({"Bree\tAnna"});
  Visit("1", 0, "Tobin");
  Visit("2", 1, "Velda");
  auto one = Enter("1", "Tobin");
  Screen& c1 = one->Caller();
  const int top = RowOf(c1, "Quorvan's Bar - Halverine");
  ASSERT_GT(top, 0) << c1.Text();
  EXPECT_EQ(c1.Row(top + 6), "           Velda");
  EXPECT_EQ(c1.Row(top + 7), "");
  EXPECT_EQ(c1.Row(top + 8), " Type %HELP  for assistance.");
  std::vector<std::string> names;
  ShowList(*one, names);
  EXPECT_EQ(names, std::vector<std::string>{"           Velda"});
  TypeLine(*one, "%WHIS anna hi");
  ASSERT_TRUE(one->WaitForCaller("That user is not in the bar."));
  TypeLine(*one, "hello");
  ASSERT_TRUE(one->WaitForCaller("[Tobin] hello"));
  Quit(*one);
  EXPECT_EQ(ListDirectory(chat()),
            (std::vector<std::string>{"BARLINK.WHO", "NACT2.DAT", "RESCAN2.NOW"}));
  EXPECT_EQ(ReadFile(chat() + "/BARLINK.WHO"), "Bree\tAnna\r\n");
}

}  // namespace
}  // namespace e2e
