// Time of day, date, the clocks and the sleeps of the delays from the POSIX
// clocks: a sleep runs its whole duration, even when a signal interrupts it.
#include "platform/waiting/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/waiting/host_clock.h"

namespace platform {
namespace {
// The local time, converted once per minute: a zone's offset from UTC is a
// whole number of minutes and changes only on a minute, so within one UTC
// minute the local time is that minute's with the seconds of now. An idle
// node reads the clock every second for the status row; the conversion is
// the costly part. (A zone with an offset of odd seconds is converted every
// time.)
bool LocalNow(struct tm& local, long& nanoseconds) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  nanoseconds = now.tv_nsec;
  static time_t converted_minute = -1;
  static struct tm converted {};
  const time_t minute = now.tv_sec / 60;
  const int second = static_cast<int>(now.tv_sec % 60);
  if (now.tv_sec >= 0 && minute == converted_minute) {
    local = converted;
    local.tm_sec = second;
    return true;
  }
  if (::localtime_r(&now.tv_sec, &local) == nullptr) return false;
  if (now.tv_sec >= 0 && local.tm_sec == second) {
    converted_minute = minute;
    converted = local;
  }
  return true;
}
}  // namespace

TimeOfDay GetTime() {
  struct tm local {};
  long nanoseconds = 0;
  TimeOfDay time;
  if (!LocalNow(local, nanoseconds)) return time;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.hundredths = static_cast<int>(nanoseconds / 10'000'000);
  return time;
}

Date GetDate() {
  struct tm local {};
  long nanoseconds = 0;
  Date date;
  if (!LocalNow(local, nanoseconds)) return date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.day_of_week = local.tm_wday;
  return date;
}

std::int64_t MonotonicUs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::int64_t NextSecondMs() {
  // Past the second by a little more than the rounding of the two clocks to
  // whole milliseconds, so a wait that ends there never ends just before it.
  constexpr std::int64_t kPastTheSecondMs = 3;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return MonotonicMs() + (1'000'000'000L - now.tv_nsec) / 1'000'000 + kPastTheSecondMs;
}

std::int64_t UnixSeconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

void host_clock::Sleep(int ms) {
  struct timespec remaining {};
  remaining.tv_sec = ms / 1000;
  remaining.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000L;
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

void host_clock::SleepUntil(std::int64_t deadline_ms) {
  struct timespec deadline {};
  deadline.tv_sec = static_cast<time_t>(deadline_ms / 1000);
  deadline.tv_nsec = static_cast<long>(deadline_ms % 1000) * 1'000'000L;
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace platform
