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
// The one monotonic clock, in milliseconds for bounded waits and in
// microseconds where a few milliseconds must be told apart.
std::int64_t MonotonicMs();
std::int64_t MonotonicUs();

#ifdef QUORBAR_FUZZ
namespace testing {
// Fuzz builds only: delays draw the screen but do not sleep, so the pause of
// a start-up error does not cost two seconds per input.
void SkipDelays(bool skip);
}  // namespace testing
#endif

}  // namespace platform
