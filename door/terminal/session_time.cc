/*
 * Turns the wall clock into time used since the session's start, subtracts its whole minutes from
 * the caller's adjusted allowance, and ends the program when a caller of this code finds none
 * left.
 */
#include "door/terminal/session_time.h"

#include "door/terminal/console_support.h"
#include "door/terminal/door_output.h"
#include "platform/process/exit_chain.h"
#include "platform/waiting/clock.h"

namespace qb {
namespace {

int SecondsOfDay(int h, int m, int s) { return h * 3600 + m * 60 + s; }

}  // namespace

Elapsed ElapsedBetween(const SessionClock& start, const SessionClock& now) {
  int h = now.hour;
  // From 23:50:00 to 0:10:30 the hour becomes 24, giving 1230 seconds: 20 minutes 30.
  if (h < start.hour) h += 24;
  int d = SecondsOfDay(h, now.minute, now.second) -
          SecondsOfDay(start.hour, start.minute, start.second);
  Elapsed e;
  e.hours = d >= 3600 ? d / 3600 : 0;
  d -= d / 3600 * 3600;
  e.minutes = d >= 60 ? d / 60 : 0;
  d -= d / 60 * 60;
  e.seconds = d;
  return e;
}

Elapsed ElapsedSince(const SessionClock& start) {
  const platform::TimeOfDay t = platform::GetTime();
  return ElapsedBetween(
      start, SessionClock{static_cast<std::uint16_t>(t.hour), static_cast<std::uint16_t>(t.minute),
                          static_cast<std::uint16_t>(t.second)});
}

std::int16_t MinutesLeft() { return MinutesLeftAfter(ElapsedSince(door.terminal.sessionStart)); }

std::int16_t MinutesLeftAfter(const Elapsed& e) {
  // Seconds are dropped: 60 allowed, 20:30 used and an adjustment of 5 leave 45.
  return static_cast<std::int16_t>(door.caller.minutesAllowed - (e.hours * 60 + e.minutes) +
                                   door.terminal.timeAdjust);
}

void TimeExpiredExit() {
  // The status refresh gets here with the cursor still hidden.
  CursorOn();
  DoorWriteLine();
  platform::Halt(0);
}

}  // namespace qb
