// The clocks and delays as any system gives them: the time of day and the
// date agree with the C++ calendar and the wall clock, the monotonic clock
// and the delays keep whole milliseconds (a system tick of 15.6 ms would
// stretch every 10 ms time slice), and the next second's moment is when
// the time of day shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "platform/waiting/clock.h"

namespace {

TEST(PlatformClock, TimeAndDateAreInRange) {
  platform::Date date = platform::GetDate();
  platform::TimeOfDay time = platform::GetTime();
  EXPECT_GE(date.year, 2024);
  EXPECT_TRUE(date.month >= 1 && date.month <= 12);
  EXPECT_TRUE(date.day >= 1 && date.day <= 31);
  EXPECT_TRUE(date.day_of_week >= 0 && date.day_of_week <= 6);
  EXPECT_TRUE(time.hour >= 0 && time.hour <= 23);
  EXPECT_TRUE(time.hundredths >= 0 && time.hundredths <= 99);
}

// The day of the week is the date's own (0 = Sunday), and the wall clock's
// seconds are those of the C++ clock since 1970.
TEST(PlatformClock, TheWeekdayIsTheDatesAndTheWallClockCountsFrom1970) {
  platform::Date date = platform::GetDate();
  // Read again should the day have turned in between.
  for (int tries = 0; tries < 2 && date.day != platform::GetDate().day; ++tries) {
    date = platform::GetDate();
  }
  using namespace std::chrono;
  const year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                           day{static_cast<unsigned>(date.day)}};
  ASSERT_TRUE(ymd.ok());
  EXPECT_EQ(static_cast<unsigned>(date.day_of_week), weekday{sys_days{ymd}}.c_encoding());

  const std::int64_t system =
      duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::abs(platform::UnixSeconds() - system), 2);
}

TEST(PlatformClock, TheMonotonicClocksAgreeAndNeverGoBack) {
  std::int64_t last_us = platform::MonotonicUs();
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t now_us = platform::MonotonicUs();
    ASSERT_GE(now_us, last_us);
    last_us = now_us;
  }
  const std::int64_t ms = platform::MonotonicMs();
  const std::int64_t us = platform::MonotonicUs();
  EXPECT_LE(ms, us / 1000);
  EXPECT_LE(us / 1000 - ms, 1);
}

// Twenty delays of one millisecond, and a wait for a deadline 25 ms away:
// each takes its time and not a system tick more.
TEST(PlatformClock, DelaysKeepMillisecondResolution) {
  std::int64_t start = platform::MonotonicUs();
  for (int i = 0; i < 20; ++i) platform::Delay(1);
  const std::int64_t twenty_us = platform::MonotonicUs() - start;
  EXPECT_GE(twenty_us, 20'000);
  EXPECT_LT(twenty_us, 200'000);  // a 15.6 ms tick makes it 312 ms

  const std::int64_t deadline = platform::MonotonicMs() + 25;
  platform::DelayUntil(deadline);
  const std::int64_t ended = platform::MonotonicMs();
  EXPECT_GE(ended, deadline);
  EXPECT_LT(ended, deadline + 12);

  start = platform::MonotonicMs();
  platform::Delay(150);
  EXPECT_GE(platform::MonotonicMs() - start, 150);
}

// A wait until NextSecondMs() ends once the time of day shows the next
// second, and soon after it.
TEST(PlatformClock, TheNextSecondIsWhenTheTimeOfDayShowsIt) {
  const platform::TimeOfDay before = platform::GetTime();
  const std::int64_t next = platform::NextSecondMs();
  const std::int64_t asked = platform::MonotonicMs();
  EXPECT_LE(next - asked, 1000 + 3 + 1);
  platform::DelayUntil(next);
  const platform::TimeOfDay after = platform::GetTime();
  EXPECT_NE(after.second, before.second);
  EXPECT_LT(after.hundredths, 20);  // just past the second, not late in it
}

}  // namespace
