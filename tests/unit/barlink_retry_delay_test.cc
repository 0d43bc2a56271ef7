// The wait before each try to reach the broker: at once, then doubling to
// the ceiling with jitter, saturated however long the broker stays away,
// and started over only after a connection that held.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "barlink/retry_delay.h"

namespace {

using barlink::RetryDelay;

constexpr std::int64_t kCeiling = 60000;

// Whether a wait is the doubled one less at most a quarter of it.
::testing::AssertionResult Jittered(std::int64_t wait, std::int64_t base) {
  if (wait <= base && wait >= base - base / 4) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << wait << " is not in [" << base - base / 4 << ", " << base << "]";
}

TEST(RetryDelay, AtOnceThenDoublingToTheCeiling) {
  const std::vector<std::int64_t> bases = {0,     1000,  2000,  4000,  8000,
                                           16000, 32000, 60000, 60000, 60000};
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    RetryDelay delay(kCeiling, seed);
    for (std::size_t i = 0; i < bases.size(); ++i) {
      EXPECT_TRUE(Jittered(delay.Next(0), bases[i])) << "try " << i << ", seed " << seed;
    }
  }
}

// The jitter spreads links that lost one broker together: with different
// seeds the waits differ, and over many seeds they fill the band down to
// three quarters.
TEST(RetryDelay, JitterSpreadsTheLinksWithinAQuarter) {
  std::int64_t lowest = kCeiling, highest = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    RetryDelay delay(kCeiling, seed * 7919);
    std::int64_t wait = 0;
    for (int i = 0; i < 8; ++i) wait = delay.Next(0);
    ASSERT_TRUE(Jittered(wait, kCeiling));
    lowest = std::min(lowest, wait);
    highest = std::max(highest, wait);
  }
  EXPECT_LT(lowest, kCeiling - kCeiling / 5);
  EXPECT_GT(highest, kCeiling - kCeiling / 20);
}

TEST(RetryDelay, NoOverflowAfterAThousandFailures) {
  for (const std::int64_t ceiling :
       {std::int64_t{1}, std::int64_t{1000}, kCeiling, std::int64_t{3600} * 1000, INT64_MAX / 2}) {
    RetryDelay delay(ceiling, 42);
    for (int i = 0; i < 1000; ++i) {
      const std::int64_t wait = delay.Next(std::int64_t{i} * 1000);
      ASSERT_GE(wait, 0) << "try " << i << ", ceiling " << ceiling;
      ASSERT_LE(wait, ceiling) << "try " << i << ", ceiling " << ceiling;
      if (i >= 64) {
        ASSERT_TRUE(Jittered(wait, ceiling)) << "try " << i;
      }
    }
  }
}

// A connection that held starts the waits over; one the broker ended at
// once (another link took the session over) goes on doubling.
TEST(RetryDelay, ResetOnlyByAConnectionThatHeld) {
  RetryDelay delay(kCeiling, 7);
  std::int64_t now = 0;
  for (int i = 0; i < 5; ++i) now += delay.Next(now);  // 0, 1, 2, 4, 8 s
  delay.Connected(now);
  EXPECT_TRUE(Jittered(delay.Next(now + 500), 16000));
  now += 20000;
  delay.Connected(now);
  EXPECT_TRUE(Jittered(delay.Next(now + RetryDelay::kSteadyMs - 1), 32000));
  now += 40000;
  delay.Connected(now);
  now += RetryDelay::kSteadyMs;
  EXPECT_EQ(delay.Next(now), 0);
  EXPECT_TRUE(Jittered(delay.Next(now), 1000));
  EXPECT_TRUE(Jittered(delay.Next(now), 2000));
}

// A ceiling under the first second: every wait is the ceiling.
TEST(RetryDelay, ACeilingBelowTheFirstWaitCapsItToo) {
  RetryDelay delay(400, 3);
  EXPECT_EQ(delay.Next(0), 0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Jittered(delay.Next(0), 400));
  EXPECT_EQ(RetryDelay(0, 1).ceiling_ms(), 1);
}

}  // namespace
