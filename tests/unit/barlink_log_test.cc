// The log's throttle: one line per cause per second, then a count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barlink/log.h"

namespace {

using barlink::LogThrottle;
using Lines = std::vector<std::string>;

TEST(LogThrottle, OneLinePerCausePerSecondThenACount) {
  LogThrottle log;
  // 10,000 junk lines in one second: one written, the rest counted.
  int written = 0;
  for (int i = 0; i < 10000; ++i) {
    written += log.Allow("dropped a line of the outbox: it is no record", i / 10) ? 1 : 0;
  }
  EXPECT_EQ(written, 1);
  // Another cause is not held up by the flood; numbers alone make no new cause.
  EXPECT_TRUE(log.Allow("lost the broker (disconnected)", 500));
  EXPECT_TRUE(log.Allow("board bet sent more than 5 lines a second: 17 dropped", 600));
  EXPECT_FALSE(log.Allow("board bet sent more than 5 lines a second: 9 dropped", 700));
  EXPECT_EQ(log.TakeCounts(999), Lines{});  // no second is over yet
  EXPECT_EQ(log.TakeCounts(1000), Lines{"9999 more like: dropped a line of the outbox: it is no "
                                        "record"});
  EXPECT_EQ(log.TakeCounts(1700),
            Lines{"1 more like: board bet sent more than 5 lines a second: 9 dropped"});
  // A count told starts the cause's next second; a quiet cause writes again.
  EXPECT_FALSE(log.Allow("dropped a line of the outbox: it is no record", 1500));
  EXPECT_TRUE(log.Allow("lost the broker (disconnected)", 1500));
  EXPECT_EQ(log.TakeCounts(-1),
            Lines{"1 more like: dropped a line of the outbox: it is no record"});
  EXPECT_EQ(log.TakeCounts(-1), Lines{});
}

TEST(LogThrottle, TheTableOfCausesIsBounded) {
  LogThrottle log;
  for (std::size_t i = 0; i < LogThrottle::kMaxCauses; ++i) {
    EXPECT_TRUE(log.Allow("cause " + std::string(i + 1, 'x'), 0));
  }
  // Every place is a cause within its second: a new one is counted apart.
  EXPECT_FALSE(log.Allow("a new cause", 10));
  EXPECT_FALSE(log.Allow("another new cause", 20));
  EXPECT_EQ(log.TakeCounts(1010), Lines{"2 more lines of other causes"});
  // Once a cause's second is over its place is free again.
  EXPECT_TRUE(log.Allow("a new cause", 1010));
}

}  // namespace
