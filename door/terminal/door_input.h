// Door input and the session guards: keys and edited lines from the caller
// and the local keyboard alike; while a read waits, the carrier is watched,
// idle time is given back, the status row refreshes (with the time limit)
// and the sysop's function keys act.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"

namespace qb {

// True when a key of the caller's or the sysop's waits; runs no guard. The
// caller's bytes that make no key are consumed on the way.
bool DoorKeyPressed();
char DoorReadKey();  // never 0, 1 or 14
// An edited line, echoed as typed. When fits is given, a character that
// would make the line no longer fit is neither taken nor echoed, so the
// caller sees where the line stops; without it the line stops growing at
// 255 characters while the keys are still echoed.
using LineFits = bool (*)(std::string_view line);
void DoorReadLine(Text<255>& line, LineFits fits = nullptr);
char ReadLineKey();
Text<255> PopStackedCommand();
// A guard of the program's own, run with the others at each wake-up of a
// wait for a key; it answers how soon it wants to run again (ms), or -1
// when it needs no wake-up of its own. nullptr for none.
using KeyWaitGuard = int (*)();
void SetKeyWaitGuard(KeyWaitGuard guard);

}  // namespace qb
