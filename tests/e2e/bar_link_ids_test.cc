// Boards known by their ids, against a real broker: a board that takes
// another's name is shown with its id and gets none of its whispers; a
// whisper that several boards answer, or that names a board nobody has, is
// refused with a line to the whisperer; `boards =` keeps the rest of the
// network out; the sysop mutes and unmutes players and boards while the
// link runs.
#include <gtest/gtest.h>
#include <time.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/linked_board.h"
#include "e2e/tool_run.h"

namespace e2e {
namespace {

using nlohmann::json;

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

// A line as the board's link would send it.
std::string Line(const std::string& board, const std::string& board_name, const std::string& name,
                 const std::string& text, const std::string& target = {}) {
  static int count = 0;
  json message = {{"v", 1},
                  {"id", board + "-test-" + std::to_string(++count)},
                  {"board", board},
                  {"board_name", board_name},
                  {"kind", target.empty() ? "chat" : "whisper"},
                  {"time", static_cast<long long>(time(nullptr))},
                  {"name", name},
                  {"text", text}};
  if (!target.empty()) message["target"] = target;
  return message.dump();
}

std::string Roster(const std::string& board, const std::string& board_name,
                   const std::vector<std::string>& players) {
  return json{{"v", 1}, {"board", board}, {"board_name", board_name}, {"players", players}}.dump();
}

bool WaitForFile(LinkedBoard& board, const std::string& name, const std::string& bytes) {
  return board.link().WaitUntil([&] { return ReadFile(board.File(name)) == bytes; });
}

// The answer the whisperer sees on the row after his typed line's echo.
bool Answered(Process& node, const std::string& typed, const std::string& answer) {
  return node.WaitUntil([&] {
    Screen& screen = node.Caller();
    for (int row = screen.rows() - 1; row >= 1; --row) {
      if (screen.Row(row).find(typed) != std::string::npos) return screen.Row(row + 1) == answer;
    }
    return false;
  });
}

TEST(BarLinkIds, AnImpostorIsShownWithItsIdAndGetsNoneOfTheWhispers) {
  MqttBroker broker({.boards = {Board("dragon"), Board("beta"), Board("bet")}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  LinkedBoard dragon(broker, "dragon", "Dragon's Lair");
  LinkedBoard beta(broker, "beta", "Beta Den");
  ASSERT_TRUE(dragon.StartLink()) << dragon.LinkLog();
  ASSERT_TRUE(beta.StartLink()) << beta.LinkLog();
  auto be01 = beta.Seat(1, 0, "Be01");
  auto mara = dragon.Seat(1, 0, "Mara");
  auto ann = dragon.Seat(2, 1, "Ann");
  ASSERT_TRUE(WaitForFile(dragon, "BARLINK.WHO", "Beta Den\tBe01\tbeta\r\n")) << dragon.LinkLog();
  EXPECT_EQ(ReadFile(dragon.File("BARLINK.IDS")), "beta Beta Den\r\n");
  EXPECT_TRUE(dragon.WaitForLinkLog("barlink: pinned the name \"Beta Den\" to board beta\n"));

  // The impostor's account takes the real board's name and player.
  const BrokerAccount bet = Board("bet");
  MqttSubscriber whispers(broker, bet, "quorbar/whisper/bet/+");
  ASSERT_TRUE(whispers.subscribed()) << whispers.output();
  ASSERT_EQ(
      broker.Publish(bet, "quorbar/boards/bet/who", Roster("bet", "Beta Den", {"Be01"}), true).code,
      0);
  ASSERT_TRUE(
      WaitForFile(dragon, "BARLINK.WHO", "Beta Den\tBe01\tbeta\r\nBeta Den (bet)\tBe01\tbet\r\n"))
      << ReadFile(dragon.File("BARLINK.WHO")) << dragon.LinkLog();
  EXPECT_TRUE(dragon.WaitForLinkLog(
      "barlink: board bet calls itself \"Beta Den\", the name pinned to board beta: shown as "
      "\"Beta Den (bet)\"\n"))
      << dragon.LinkLog();
  ASSERT_EQ(
      broker.Publish(bet, "quorbar/boards/bet/lines", Line("bet", "Beta Den", "Be01", "trust me"))
          .code,
      0);
  ASSERT_TRUE(mara->WaitForCaller("[Be01@Beta Den (bet)] trust me")) << mara->Caller().Text();

  // By the pinned name the whisper reaches the real board's Be01 alone.
  TypeLine(*mara, "%WHIS Be01@Beta Den meet me at dawn");
  ASSERT_TRUE(be01->WaitForCaller("[Mara@Dragon's Lair Whispering]:  meet me at dawn"))
      << be01->Caller().Text() << dragon.LinkLog();
  // By his name alone, or letters both names begin with: the link does not
  // guess, and says which ids answer.
  const std::string both = "That user is on more than one board: Be01@bet, Be01@beta.";
  TypeLine(*mara, "%WHIS Be01 which one");
  EXPECT_TRUE(Answered(*mara, "%WHIS Be01 which one", "[Mara Whispering]:  which one"));
  ASSERT_TRUE(mara->WaitForCaller(both)) << mara->Caller().Text() << dragon.LinkLog();
  TypeLine(*mara, "%WHIS Be01@Be or this");
  ASSERT_TRUE(mara->WaitUntil([&] { return Count(mara->CallerBytes(), both) == 2; }))
      << mara->Caller().Text();
  // A board nobody has: refused at the node, never Ann's.
  TypeLine(*mara, "%WHIS Ann@Alpa x1");
  EXPECT_TRUE(Answered(*mara, "%WHIS Ann@Alpa x1", "No linked board has that name."))
      << mara->Caller().Text();
  // By its id the impostor can be whispered to; it is the last whisper, so
  // it has all it would ever get once it has this one.
  TypeLine(*mara, "%WHIS Be01@bet for the impostor");
  ASSERT_TRUE(whispers.WaitFor("for the impostor")) << whispers.output() << dragon.LinkLog();
  TypeLine(*mara, "all done");
  ASSERT_TRUE(ann->WaitForCaller("[Mara] all done")) << ann->Caller().Text();
  ASSERT_TRUE(be01->WaitForCaller("[Mara@Dragon's Lair] all done")) << be01->Caller().Text();
  for (const char* text : {"meet me", "which one", "or this"}) {
    EXPECT_EQ(whispers.output().find(text), std::string::npos) << text;
  }
  EXPECT_EQ(be01->CallerBytes().find("which one"), std::string::npos);
  EXPECT_EQ(ann->CallerBytes().find("x1"), std::string::npos) << ann->Caller().Text();
  EXPECT_EQ(Count(dragon.LinkLog(), "board bet calls itself"), 1) << dragon.LinkLog();
}

TEST(BarLinkIds, BoardsListAndMutesKeepStrangersOutWhileTheLinkRuns) {
  MqttBroker broker({.boards = {Board("dragon"), Board("beta"), Board("evil")}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  LinkedBoard dragon(broker, "dragon", "Dragon's Lair");
  dragon.Configure({"boards = beta"});
  ASSERT_TRUE(dragon.StartLink()) << dragon.LinkLog();
  auto mara = dragon.Seat(1, 0, "Mara");
  const BrokerAccount beta = Board("beta");
  const BrokerAccount evil = Board("evil");
  const auto say = [&](const std::string& name, const std::string& text) {
    ASSERT_EQ(
        broker.Publish(beta, "quorbar/boards/beta/lines", Line("beta", "Beta Den", name, text))
            .code,
        0);
  };
  const auto tool = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {BARLINK_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv, dragon.lord().path());
  };

  // A board outside `boards =` is not heard at all, and logged once.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(
        broker.Publish(evil, "quorbar/boards/evil/lines", Line("evil", "Evil", "Mal", "boo")).code,
        0);
  }
  ASSERT_EQ(
      broker.Publish(evil, "quorbar/boards/evil/who", Roster("evil", "Evil", {"Mal"}), true).code,
      0);
  ASSERT_EQ(broker
                .Publish(beta, "quorbar/boards/beta/who",
                         Roster("beta", "Beta Den", {"Be01", "Be02"}), true)
                .code,
            0);
  ASSERT_TRUE(
      WaitForFile(dragon, "BARLINK.WHO", "Beta Den\tBe01\tbeta\r\nBeta Den\tBe02\tbeta\r\n"))
      << dragon.LinkLog();
  say("Be02", "marker one");
  ASSERT_TRUE(mara->WaitForCaller("[Be02@Beta Den] marker one")) << mara->Caller().Text();
  EXPECT_EQ(mara->CallerBytes().find("boo"), std::string::npos);
  EXPECT_EQ(Count(dragon.LinkLog(), "dropped a message from evil: the board is not among"), 1)
      << dragon.LinkLog();

  // A muted player: gone from the list, his lines and whispers dropped.
  ToolResult muted = tool({"--mute", "Be01@beta"});
  EXPECT_EQ(muted.code, 0) << muted.output;
  EXPECT_NE(muted.output.find("barlink: muted BE01@beta"), std::string::npos) << muted.output;
  EXPECT_EQ(ReadFile(dragon.File("BARLINK.MUT")), "Be01@beta\r\n");
  ASSERT_TRUE(dragon.WaitForLinkLog("barlink: muted BE01@beta\n")) << dragon.LinkLog();
  ASSERT_TRUE(WaitForFile(dragon, "BARLINK.WHO", "Beta Den\tBe02\tbeta\r\n")) << dragon.LinkLog();
  say("Be01", "silenced");
  ASSERT_EQ(broker
                .Publish(beta, "quorbar/whisper/dragon/beta",
                         Line("beta", "Beta Den", "Be01", "psst", "Mara"))
                .code,
            0);
  say("Be02", "marker two");
  ASSERT_TRUE(mara->WaitForCaller("[Be02@Beta Den] marker two")) << mara->Caller().Text();
  EXPECT_EQ(mara->CallerBytes().find("silenced"), std::string::npos);
  EXPECT_EQ(mara->CallerBytes().find("psst"), std::string::npos);
  EXPECT_EQ(Count(dragon.LinkLog(), "dropped a line of BE01@beta: muted"), 1) << dragon.LinkLog();
  EXPECT_EQ(tool({"--mute", "be01@beta"}).code, 0);  // muted already: the file stays
  EXPECT_EQ(ReadFile(dragon.File("BARLINK.MUT")), "Be01@beta\r\n");

  // Unmuted: listed again at once (the roster was kept) and heard.
  EXPECT_EQ(tool({"--unmute", "Be01@beta"}).code, 0);
  ASSERT_TRUE(dragon.WaitForLinkLog("barlink: unmuted BE01@beta\n")) << dragon.LinkLog();
  ASSERT_TRUE(
      WaitForFile(dragon, "BARLINK.WHO", "Beta Den\tBe01\tbeta\r\nBeta Den\tBe02\tbeta\r\n"))
      << dragon.LinkLog();
  say("Be01", "heard again");
  ASSERT_TRUE(mara->WaitForCaller("[Be01@Beta Den] heard again")) << mara->Caller().Text();

  // A muted board: nobody of it listed, nothing of it heard.
  EXPECT_EQ(tool({"--mute", "beta"}).code, 0);
  ASSERT_TRUE(dragon.WaitForLinkLog("barlink: muted board beta\n")) << dragon.LinkLog();
  ASSERT_TRUE(WaitForFile(dragon, "BARLINK.WHO", "")) << dragon.LinkLog();
  say("Be02", "quiet now");
  ASSERT_TRUE(dragon.WaitForLinkLog("barlink: dropped a line of board beta: muted\n"))
      << dragon.LinkLog();
  TypeLine(*mara, "%WHIS Be02 anyone");
  EXPECT_TRUE(Answered(*mara, "%WHIS Be02 anyone", "That user is not in the bar."));
  EXPECT_EQ(mara->CallerBytes().find("quiet now"), std::string::npos);

  // Words that name no board or player are refused, the file untouched.
  for (const char* bad : {"Beta", "Be01@Beta Den", "@beta", "a\tb@beta"}) {
    const ToolResult refused = tool({"--mute", bad});
    EXPECT_EQ(refused.code, 2) << bad << refused.output;
    EXPECT_NE(refused.output.find("barlink: not a board id or name@board id"), std::string::npos)
        << refused.output;
  }
  EXPECT_EQ(tool({"--mute"}).code, 2);
  EXPECT_EQ(ReadFile(dragon.File("BARLINK.MUT")), "beta\r\n");
  EXPECT_EQ(dragon.StopLink(), 0);
}

}  // namespace
}  // namespace e2e
