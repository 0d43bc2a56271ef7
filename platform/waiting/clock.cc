// The delays of clock.h, the same on every system: a delay draws the local
// screen first (the program waits, so a person may look) and then sleeps the
// whole duration (host_clock.h).
#include "platform/waiting/clock.h"

#include <cstdlib>
#include <cstring>

#include "platform/waiting/host_clock.h"
#include "platform/waiting/wait_hooks.h"

namespace platform {
namespace {
#ifdef QUORBAR_FUZZ
bool g_skip_delays = false;
#else
// NOLINTNEXTLINE(readability-identifier-naming): the fuzz build's variable, fixed here
constexpr bool g_skip_delays = false;
#endif
}  // namespace

void Delay(int ms) {
  PrepareToWait();
  if (ms <= 0 || g_skip_delays) return;
  host_clock::Sleep(ms);
}

void DelayUntil(std::int64_t deadline_ms) {
  PrepareToWait();
  if (g_skip_delays) return;
  host_clock::SleepUntil(deadline_ms);
}

void Pause(int ms) {
#ifdef QUORBAR_TEST_HOOKS
  static const bool skip = [] {
    const char* value = std::getenv("QUORBAR_SKIP_PAUSES");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  if (skip) ms = 0;
#endif
  Delay(ms);
}

std::int64_t MonotonicMs() { return MonotonicUs() / 1000; }

#ifdef QUORBAR_FUZZ
void testing::SkipDelays(bool skip) { g_skip_delays = skip; }
#endif

}  // namespace platform
