// What waits while the broker is away, with the real links and broker and
// the shipped settings: a minute's outage with five lines a second posted
// meanwhile reaches the other board's caller whole, once and in order, at
// the network's pace, so the receiver's rate limit drops none of it; and
// what the broker acknowledged outlives a kill of the broker (its
// persistence as the README sets it up). These take a minute or two of
// real time: the outage is a minute and the backlog goes out at the rate.
#include <gtest/gtest.h>

#include <string>

#include "e2e/link_lines.h"
#include "e2e/linked_board.h"

namespace e2e {
namespace {

BrokerAccount Board(const std::string& id) { return {id, LinkedBoard::Password(id)}; }

class BarLinkBacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!broker_.ready()) GTEST_SKIP() << broker_.why();
    ASSERT_TRUE(dragon_.StartLink()) << dragon_.LinkLog() << broker_.log();
    ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
    bob_ = rest_.Seat(1, 0, "Bob");
  }

  // Waits until Bob's caller has seen the last of Mara's count lines, then
  // says what is wrong with them.
  std::string AtBob(int count, Millis bound) {
    const std::string last = PostedText("Mara", count);
    bob_->WaitUntil([&] { return PlainText(bob_->CallerBytes()).find(last) != std::string::npos; },
                    bound);
    return EachOnceInOrder(PlainText(bob_->CallerBytes()), "Mara", count);
  }

  MqttBroker broker_{{.boards = {Board("dragon"), Board("rest")}}};
  LinkedBoard dragon_{broker_, "dragon", "Dragon's Lair"};
  LinkedBoard rest_{broker_, "rest", "Quorvan's Rest"};
  std::unique_ptr<Process> bob_;
};

TEST_F(BarLinkBacklogTest, AMinutesOutageReachesTheOtherBoardWholeAndInOrder) {
  constexpr int kLines = 300;
  broker_.Stop();
  ASSERT_TRUE(dragon_.WaitForLinkLog("barlink: lost the broker")) << dragon_.LinkLog();
  auto poster = StartPoster(dragon_, "Mara", kLines, 5.0);  // a minute of lines
  ASSERT_EQ(poster->WaitForExit(80000ms), 0) << poster->StderrBytes();
  ASSERT_TRUE(broker_.Start()) << broker_.why();
  // The link tries again within reconnect_max (60 s by default).
  EXPECT_TRUE(
      dragon_.WaitForLinkLog("barlink: queued 300 lines while the broker is away", 1, 75000ms))
      << dragon_.LinkLog();
  // 300 lines at 5 a second, less the first burst: about a minute.
  EXPECT_EQ(AtBob(kLines, 90000ms), "") << rest_.LinkLog();
  EXPECT_EQ(rest_.LinkLog().find("lines a second"), std::string::npos) << rest_.LinkLog();
  EXPECT_EQ(rest_.LinkLog().find("missed"), std::string::npos) << rest_.LinkLog();
}

TEST_F(BarLinkBacklogTest, WhatTheBrokerAcknowledgedOutlivesItsKill) {
  constexpr int kLines = 40;
  // Bob's board is away: Mara's lines wait at the broker, in its session.
  ASSERT_EQ(rest_.StopLink(), 0);
  auto poster = StartPoster(dragon_, "Mara", kLines, 50.0);
  ASSERT_EQ(poster->WaitForExit(20000ms), 0) << poster->StderrBytes();
  // Every line acknowledged by the broker: the link took it out of the
  // outbox.
  ASSERT_TRUE(
      dragon_.link().WaitUntil([&] { return !Exists(dragon_.File("BARLINK.DAT")); }, 30000ms))
      << dragon_.LinkLog();
  broker_.Kill();
  ASSERT_TRUE(broker_.Start()) << broker_.why();
  ASSERT_TRUE(rest_.StartLink()) << rest_.LinkLog() << broker_.log();
  EXPECT_EQ(AtBob(kLines, 30000ms), "") << rest_.LinkLog() << broker_.log();
}

}  // namespace
}  // namespace e2e
