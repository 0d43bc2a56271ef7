// What the shared delays take from the host system: sleeps that run their
// whole length. Each system's clock_<system>.cc defines them, with the time
// of day, the date and the monotonic and wall clocks of clock.h.
#pragma once

#include <cstdint>

namespace platform::host_clock {

// Sleeps ms milliseconds (more than 0), the whole time even when a signal
// interrupts the sleep.
void Sleep(int ms);
// Sleeps until MonotonicMs() reaches deadline_ms (at once when it has).
void SleepUntil(std::int64_t deadline_ms);

}  // namespace platform::host_clock
