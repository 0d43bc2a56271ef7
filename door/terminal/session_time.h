// The caller's time in the session: how long since it began, how many
// minutes are left of the allowance, and the end when none are.
#pragma once

#include <cstdint>

#include "door/session/door_session.h"

namespace qb {

struct Elapsed {
  int hours = 0, minutes = 0, seconds = 0;
};
// The time from start to now (one pass over midnight).
Elapsed ElapsedBetween(const SessionClock& start, const SessionClock& now);
Elapsed ElapsedSince(const SessionClock& start);
std::int16_t MinutesLeft();
// The same for a time already taken.
std::int16_t MinutesLeftAfter(const Elapsed& e);
[[noreturn]] void TimeExpiredExit();

}  // namespace qb
