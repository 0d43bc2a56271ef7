// A link that the broker refuses, with the real link and broker: it tries
// again within its ceiling however often it is refused, logs the refusal
// once per cause, and is connected within the ceiling once the broker takes
// its password.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/linked_board.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kBoard = "dragon";
// The ceiling the test gives the link (reconnect_max), so twenty refusals
// take seconds, not the minutes of the default.
constexpr Millis kCeiling = 2000ms;
// What a try costs besides its wait: the connection, the refusal, the
// test's look at the broker's log.
constexpr Millis kSlack = 500ms;
constexpr int kRefusals = 20;

const std::string kRefused = "barlink: the broker refused the link (";

std::int64_t Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

TEST(BarLinkReconnectTest, ARefusedPasswordIsTriedWithinTheCeilingAndLoggedOnce) {
  MqttBroker broker({.boards = {{kBoard, "an-old-password"}}});
  if (!broker.ready()) GTEST_SKIP() << broker.why();
  LinkedBoard dragon(broker, kBoard, "Dragon's Lair", 1);
  dragon.Configure({"reconnect_max = " + std::to_string(kCeiling.count() / 1000)});

  // Each try is a connection the broker logs; the test notes when each
  // shows.
  const std::string attempt = "New connection from 127.0.0.1";
  const int before = LogCount(broker, attempt);
  dragon.StartLinkProcess();
  std::vector<Clock::time_point> tries;
  while (static_cast<int>(tries.size()) <= kRefusals) {
    const int seen = static_cast<int>(tries.size());
    ASSERT_TRUE(dragon.link().WaitUntil([&] { return LogCount(broker, attempt) - before > seen; },
                                        kCeiling + 5000ms))
        << "try " << seen << " did not come\n"
        << dragon.LinkLog() << broker.log();
    tries.push_back(Clock::now());
  }
  // The waits double from a second to the ceiling and stay there; none is
  // longer, none is a spin.
  for (std::size_t i = 1; i < tries.size(); ++i) {
    const std::int64_t gap = Ms(tries[i] - tries[i - 1]);
    EXPECT_LE(gap, (kCeiling + kSlack).count()) << "wait before try " << i;
    EXPECT_GE(gap, i == 1 ? 750 - kSlack.count() : kCeiling.count() * 3 / 4 - kSlack.count())
        << "wait before try " << i;
  }
  EXPECT_EQ(Count(dragon.LinkLog(), kRefused + "Connection Refused: not authorised)"), 1)
      << dragon.LinkLog();
  EXPECT_EQ(Count(dragon.LinkLog(), "barlink: "), 1) << dragon.LinkLog();

  // The sysop mends the account: the next try, within the ceiling, is
  // taken.
  ASSERT_TRUE(broker.SetBoards({{kBoard, LinkedBoard::Password(kBoard)}})) << broker.log();
  const Clock::time_point mended = Clock::now();
  ASSERT_TRUE(dragon.WaitForLinkLog("barlink: connected to 127.0.0.1:", 1, kCeiling + 5000ms))
      << dragon.LinkLog() << broker.log();
  EXPECT_LE(Ms(Clock::now() - mended), (kCeiling + kSlack).count());
  EXPECT_TRUE(broker.WaitForLog(dragon.subscription())) << broker.log();

  // Refused again after a connection: logged again, once.
  broker.Stop();
  ASSERT_TRUE(broker.SetBoards({{kBoard, "another-old-password"}}));
  ASSERT_TRUE(broker.Start()) << broker.why();
  const int again = LogCount(broker, attempt);
  ASSERT_TRUE(dragon.link().WaitUntil([&] { return LogCount(broker, attempt) - again >= 3; },
                                      3 * kCeiling + 5000ms))
      << dragon.LinkLog() << broker.log();
  EXPECT_EQ(Count(dragon.LinkLog(), kRefused), 2) << dragon.LinkLog();
}

}  // namespace
}  // namespace e2e
