// Links killed outright at random moments while lines stream across at 400
// a second, with the real links and broker: sixty SIGKILLs of the sending
// link and sixty of the receiving one, and every line reaches the other
// board's mailbox once. The sender sends a line again under the id it was
// numbered with; the receiver remembers what it delivered across its
// restart and acknowledges a line only once it is in the mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "e2e/link_lines.h"
#include "e2e/linked_board.h"

namespace e2e {
namespace {

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

constexpr int kKillsEach = 60;
constexpr double kRate = 400;  // lines a second
// The network's rate, the same on both boards, above the lines posted so
// that a backlog after a kill is sent at once.
const std::vector<std::string> kSettings = {"rate_limit = 1000", "rate_burst = 200"};

TEST(BarLinkChaosTest, SixtyKillsOfEachLinkLoseAndDoubleNothing) {
  MqttBroker broker({.boards = {Board("dragon"), Board("rest")}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  LinkedBoard dragon(broker, "dragon", "Dragon's Lair");
  LinkedBoard rest(broker, "rest", "Quorvan's Rest", 1);
  dragon.Configure(kSettings);
  rest.Configure(kSettings);
  // A player online on node 1 of the receiving board and no node running:
  // what the link delivers stays in his mailbox, to be counted.
  rest.Visit(1, 0, "Bob");
  ASSERT_TRUE(dragon.StartLink()) << dragon.LinkLog() << broker.log();
  ASSERT_TRUE(rest.StartLink()) << rest.LinkLog() << broker.log();

  std::mt19937 random(20260427);
  std::uniform_int_distribution<int> pause_ms(120, 330);
  // Sixty of each, in a random order, each at a random moment.
  std::vector<LinkedBoard*> order;
  for (int i = 0; i < kKillsEach; ++i) order.insert(order.end(), {&dragon, &rest});
  std::shuffle(order.begin(), order.end(), random);
  // Lines for as long as the kills take, about 28 s.
  const int lines = static_cast<int>(kRate * static_cast<double>(order.size()) * 0.230);
  auto poster = StartPoster(dragon, "Mara", lines, kRate);
  std::string logs;  // of the links' runs that were killed
  for (LinkedBoard* board : order) {
    const Millis pause(pause_ms(random));
    poster->WaitUntil([] { return false; }, pause);
    logs += board->id() + ": " + board->LinkLog();
    board->KillLink();
    board->StartLinkProcess();
  }
  ASSERT_EQ(poster->WaitForExit(60000ms), 0) << poster->StderrBytes();

  const std::string mailbox = rest.File("NACT1.DAT");
  // Until none is missing (a line twice shows below).
  rest.link().WaitUntil(
      [&] {
        const std::string wrong = EachOnceInOrder(ReadFile(mailbox), "Mara", lines, false);
        return wrong.empty() || wrong.rfind("0 lost", 0) == 0;
      },
      60000ms);
  // Whatever was still on its way after the last line has come too.
  ASSERT_TRUE(dragon.link().WaitUntil([&] { return !Exists(dragon.File("BARLINK.DAT")); }, 30000ms))
      << dragon.LinkLog();
  EXPECT_EQ(EachOnceInOrder(ReadFile(mailbox), "Mara", lines, false), "")
      << lines << " lines\n"
      << logs << dragon.LinkLog() << rest.LinkLog();
}

}  // namespace
}  // namespace e2e
