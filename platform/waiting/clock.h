// Time of day, date and delays from the host clock.
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct Date {
  int year = 0, month = 0, day = 0, day_of_week = 0;  // 0 = Sunday
};

TimeOfDay GetTime();
Date GetDate();
// A real sleep of ms milliseconds; the local screen is drawn first.
void Delay(int ms);
// Sleeps until MonotonicMs() reaches the deadline (at once when it has), the
// screen drawn first. Steps of a longer wait timed against one deadline do
// not add up the overshoot of each sleep.
void DelayUntil(std::int64_t deadline_ms);
// A fixed pause that lets the sysop read a message before the program goes
// on (a start-up error's seconds, the termination lines). It is a Delay,
// except in the programs the tests run (built with QUORBAR_TEST_HOOKS) when
// the environment sets QUORBAR_SKIP_PAUSES=1: then it only draws the screen,
// so that a test suite does not wait out every message it provokes.
void Pause(int ms);
// The one monotonic clock, in milliseconds for bounded waits and in
// microseconds where a few milliseconds must be told apart.
std::int64_t MonotonicMs();
std::int64_t MonotonicUs();
// The MonotonicMs() moment just after the time of day's next whole second,
// when GetTime() shows the next second. Idle nodes that wake for their clock
// there wake together, and the machine wakes once for all of them (which
// costs each far less than a waking of its own).
std::int64_t NextSecondMs();
// The wall clock in seconds since 1970-01-01 UTC, for stamps that other
// machines read (a record's age).
std::int64_t UnixSeconds();

#ifdef QUORBAR_FUZZ
namespace testing {
// Fuzz builds only: delays draw the screen but do not sleep, so the pause of
// a start-up error does not cost two seconds per input.
void SkipDelays(bool skip);
}  // namespace testing
#endif

}  // namespace platform
