// Faults between two linked boards, with the real links and broker: the
// broker killed in the middle of a chat and started again (its persistence
// on), and a link killed outright and started again. Every line posted
// meanwhile on either board reaches the other board's callers once, in
// order. And a stop while the broker answers nothing (frozen): the link
// ends within a second and keeps what the broker has not taken.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

// Waits until the node's caller has seen every line, in order, and each
// once.
::testing::AssertionResult SeesEachOnceInOrder(Process& node,
                                               const std::vector<std::string>& lines) {
  const bool all = node.WaitUntil(
      [&] { return PlainText(node.CallerBytes()).find(lines.back()) != std::string::npos; },
      30000ms);
  const std::string bytes = PlainText(node.CallerBytes());
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = bytes.find(line, at);
    if (!all || found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n"
                                           << node.Caller().Text();
    }
    if (Count(bytes, line) != 1)
      return ::testing::AssertionFailure() << Count(bytes, line) << " times: " << line;
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

class BarLinkFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
    ASSERT_TRUE(dragon_.StartLink()) << dragon_.LinkLog() << broker_.log();
    ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
    bob_ = rest_.Seat(1, 0, "Bob");
    mara_ = dragon_.Seat(1, 0, "Mara");
    ASSERT_TRUE(bob_->WaitForCaller("Mara@Dragon's Lair has entered the bar."))
        << bob_->Caller().Text();
  }

  // Mara and Bob each post their lines; each sees his own at once.
  void Post(const std::vector<std::string>& from_mara, const std::vector<std::string>& from_bob) {
    for (const std::string& line : from_mara) {
      TypeLine(*mara_, line);
      ASSERT_TRUE(mara_->WaitForCaller("[Mara] " + line));
    }
    for (const std::string& line : from_bob) {
      TypeLine(*bob_, line);
      ASSERT_TRUE(bob_->WaitForCaller("[Bob] " + line));
    }
  }

  // Every record the nodes handed the link has been acknowledged by the
  // broker and taken out of the outbox.
  static bool WaitForEmptyOutbox(LinkedBoard& board) {
    return board.link().WaitUntil([&] { return !Exists(board.File("BARLINK.DAT")); });
  }

  static std::vector<std::string> Shown(const std::string& who,
                                        const std::vector<std::string>& lines) {
    std::vector<std::string> shown;
    for (const std::string& line : lines) shown.push_back("[" + who + "] " + line);
    return shown;
  }

  MqttBroker broker_{{.boards = {Board("dragon"), Board("rest")}}};
  LinkedBoard dragon_{broker_, "dragon", "Dragon's Lair"};
  LinkedBoard rest_{broker_, "rest", "Quorvan's Rest"};
  std::unique_ptr<Process> bob_, mara_;
};

TEST_F(BarLinkFaultsTest, LinesPostedWhileTheBrokerIsDownArriveOnceWhenItIsBack) {
  Post({"before the storm"}, {"all quiet"});
  ASSERT_TRUE(SeesEachOnceInOrder(*bob_, Shown("Mara@Dragon's Lair", {"before the storm"})));
  ASSERT_TRUE(SeesEachOnceInOrder(*mara_, Shown("Bob@Quorvan's Rest", {"all quiet"})));

  broker_.Kill();
  ASSERT_TRUE(dragon_.WaitForLinkLog("barlink: lost the broker")) << dragon_.LinkLog();
  ASSERT_TRUE(rest_.WaitForLinkLog("barlink: lost the broker")) << rest_.LinkLog();
  const std::vector<std::string> mara_lines = {"is anyone there", "hello?", "the broker is gone"};
  const std::vector<std::string> bob_lines = {"silence here too", "waiting"};
  Post(mara_lines, bob_lines);

  ASSERT_TRUE(broker_.Start()) << broker_.why();
  EXPECT_TRUE(dragon_.WaitForLinkLog("barlink: connected to", 2)) << dragon_.LinkLog();
  EXPECT_TRUE(dragon_.WaitForLinkLog("barlink: queued 3 lines while the broker is away"))
      << dragon_.LinkLog();
  EXPECT_TRUE(rest_.WaitForLinkLog("barlink: queued 2 lines while the broker is away"))
      << rest_.LinkLog();
  std::vector<std::string> at_bob = Shown("Mara@Dragon's Lair", {"before the storm"});
  for (const std::string& line : Shown("Mara@Dragon's Lair", mara_lines)) at_bob.push_back(line);
  std::vector<std::string> at_mara = Shown("Bob@Quorvan's Rest", {"all quiet"});
  for (const std::string& line : Shown("Bob@Quorvan's Rest", bob_lines)) at_mara.push_back(line);
  EXPECT_TRUE(SeesEachOnceInOrder(*bob_, at_bob));
  EXPECT_TRUE(SeesEachOnceInOrder(*mara_, at_mara));

  // The chat goes on as before.
  Post({"back again"}, {"welcome back"});
  at_bob.push_back("[Mara@Dragon's Lair] back again");
  at_mara.push_back("[Bob@Quorvan's Rest] welcome back");
  EXPECT_TRUE(SeesEachOnceInOrder(*bob_, at_bob));
  EXPECT_TRUE(SeesEachOnceInOrder(*mara_, at_mara));
}

TEST_F(BarLinkFaultsTest, LinesPostedWhileALinkIsDeadArriveOnceWhenItIsBack) {
  Post({"first"}, {"second"});
  ASSERT_TRUE(SeesEachOnceInOrder(*mara_, Shown("Bob@Quorvan's Rest", {"second"})));

  // Dragon's link dies once it has taken what it sent out of its outbox:
  // Mara's next lines wait there, Bob's at the broker in its session.
  ASSERT_TRUE(WaitForEmptyOutbox(dragon_));
  dragon_.KillLink();
  const std::vector<std::string> mara_lines = {"my link is down", "still typing"};
  const std::vector<std::string> bob_lines = {"can you hear me", "anyone"};
  Post(mara_lines, bob_lines);
  ASSERT_TRUE(dragon_.StartLink()) << dragon_.LinkLog();
  std::vector<std::string> at_bob = Shown("Mara@Dragon's Lair", {"first"});
  for (const std::string& line : Shown("Mara@Dragon's Lair", mara_lines)) at_bob.push_back(line);
  std::vector<std::string> at_mara = Shown("Bob@Quorvan's Rest", {"second"});
  for (const std::string& line : Shown("Bob@Quorvan's Rest", bob_lines)) at_mara.push_back(line);
  EXPECT_TRUE(SeesEachOnceInOrder(*bob_, at_bob));
  EXPECT_TRUE(SeesEachOnceInOrder(*mara_, at_mara));
  // Taken out of the outbox once the broker has acknowledged them.
  EXPECT_TRUE(WaitForEmptyOutbox(dragon_));

  // Now the other one, while Mara goes on talking.
  ASSERT_TRUE(WaitForEmptyOutbox(rest_));
  rest_.KillLink();
  Post({"and now yours"}, {"mine is gone"});
  ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog();
  at_bob.push_back("[Mara@Dragon's Lair] and now yours");
  at_mara.push_back("[Bob@Quorvan's Rest] mine is gone");
  EXPECT_TRUE(SeesEachOnceInOrder(*bob_, at_bob));
  EXPECT_TRUE(SeesEachOnceInOrder(*mara_, at_mara));
}

TEST_F(BarLinkFaultsTest, AStopWhileTheBrokerIsFrozenEndsTheLinkWithinASecond) {
  Post({"still here"}, {});
  ASSERT_TRUE(SeesEachOnceInOrder(*bob_, Shown("Mara@Dragon's Lair", {"still here"})));

  broker_.Freeze();
  // Handed to the link, never acknowledged: it stays in the outbox.
  Post({}, {"into the void"});
  ASSERT_TRUE(rest_.link().WaitUntil([&] { return Exists(rest_.File("BARLINK.DAT")); }));
  const auto asked = std::chrono::steady_clock::now();
  rest_.link().Signal(SIGTERM);
  const int code = rest_.link().WaitForExit(10000ms);
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(code, 0) << rest_.LinkLog();
  EXPECT_LT(took, 1000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms\n"
                          << rest_.LinkLog();
  EXPECT_NE(rest_.LinkLog().find("barlink: stopped\n"), std::string::npos) << rest_.LinkLog();
  EXPECT_TRUE(Exists(rest_.File("BARLINK.DAT")));

  // Nothing lost: once the broker runs on and the link is back, the line
  // reaches the other board. It may come twice: the broker took it before
  // the stop and could not acknowledge it, and the link sends what its
  // outbox still holds again.
  broker_.Thaw();
  ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog();
  EXPECT_TRUE(mara_->WaitForCaller("[Bob@Quorvan's Rest] into the void")) << mara_->Caller().Text();
}

}  // namespace
}  // namespace e2e
