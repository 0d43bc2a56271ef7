// Time of day, date, the clocks and the sleeps of the delays on Windows.
// The system's timer ticks every 15.6 ms by default, which would stretch
// every 10 ms time slice and every short wait to the next tick: the first
// use of the clock asks for a 1 ms period (timeBeginPeriod), which holds
// for the process's life. The monotonic clock is the performance counter;
// the time of day is the precise system time, in the local zone.
#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <cstdint>

#include "platform/waiting/clock.h"
#include "platform/waiting/host_clock.h"

namespace platform {
namespace {

// Asked once, before the first sleep or wait times anything.
void EnsureFineTimer() {
  static const bool fine = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine;
}

// The system time in 100 ns units since 1601-01-01 UTC.
std::int64_t SystemTime100ns() {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER value{};
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  return static_cast<std::int64_t>(value.QuadPart);
}

// 1601-01-01 to 1970-01-01, in 100 ns units.
constexpr std::int64_t kUnixEpoch100ns = 116'444'736'000'000'000;

bool LocalNow(SYSTEMTIME& local) {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  SYSTEMTIME utc{};
  return ::FileTimeToSystemTime(&now, &utc) != 0 &&
         ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != 0;
}

}  // namespace

TimeOfDay GetTime() {
  SYSTEMTIME local{};
  TimeOfDay time;
  if (!LocalNow(local)) return time;
  time.hour = local.wHour;
  time.minute = local.wMinute;
  time.second = local.wSecond;
  time.hundredths = local.wMilliseconds / 10;
  return time;
}

Date GetDate() {
  SYSTEMTIME local{};
  Date date;
  if (!LocalNow(local)) return date;
  date.year = local.wYear;
  date.month = local.wMonth;
  date.day = local.wDay;
  date.day_of_week = local.wDayOfWeek;  // 0 = Sunday, as the PC's
  return date;
}

std::int64_t MonotonicUs() {
  EnsureFineTimer();
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter{};
  ::QueryPerformanceCounter(&counter);
  const std::int64_t ticks = counter.QuadPart;
  // In two parts, so that a large count times a million does not overflow.
  return ticks / frequency * 1'000'000 + ticks % frequency * 1'000'000 / frequency;
}

std::int64_t NextSecondMs() {
  // Past the second by a little more than the rounding of the two clocks to
  // whole milliseconds, so a wait that ends there never ends just before it.
  constexpr std::int64_t kPastTheSecondMs = 3;
  const std::int64_t into_second_ms = SystemTime100ns() % 10'000'000 / 10'000;
  return MonotonicMs() + (1000 - into_second_ms) + kPastTheSecondMs;
}

std::int64_t UnixSeconds() { return (SystemTime100ns() - kUnixEpoch100ns) / 10'000'000; }

void host_clock::Sleep(int ms) {
  EnsureFineTimer();
  // Sleep may end a little early by the timer's rounding: the rest is slept.
  const std::int64_t deadline = MonotonicMs() + ms;
  SleepUntil(deadline);
}

void host_clock::SleepUntil(std::int64_t deadline_ms) {
  EnsureFineTimer();
  for (;;) {
    const std::int64_t left = deadline_ms - MonotonicMs();
    if (left <= 0) return;
    ::Sleep(static_cast<DWORD>(left));
  }
}

}  // namespace platform
