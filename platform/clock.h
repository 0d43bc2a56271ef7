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
// A monotonic millisecond counter for bounded waits.
std::int64_t MonotonicMs();

}  // namespace platform
