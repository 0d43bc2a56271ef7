// QUORBAR WHO: who is in the bar now, for a shell or a BBS menu. Run from
// LORD's directory, or with it as the second argument (a host directory, as
// a shell names it), it prints one line per player in the bar, "Mara (node
// 1)", then, while the board is linked to other boards, one per player in
// their bars, "Ann@Dragon's Lair", in plain text without colour codes, and
// nothing when the bar is empty; exit code 0. It reads LORD's files as a
// node does, under the same locks, and writes nothing: every lock it took is
// gone again at its end, however it ends.
// A directory that is not there or may not be entered, one that is not
// LORD's (no PLAYER.DAT) and a user who may not make the lock files there
// end it before it reads anything, with one line on standard error that
// says which and what to do, and the DOS code (3, 5, 2, 5) as the exit code.
// Any other run-time error (a PLAYER.DAT that cannot be read) is reported on
// standard error with its code as the exit code, without an entry in
// QUORBAR.ERR. Stopped by SIGTERM or SIGHUP (while it waits for a lock) it
// prints nothing and ends with exit code 1.
#pragma once

#include <string>

#include "chatfiles/bar_roster.h"

namespace qb {

[[noreturn]] void RunWho();

// The line of one player in the bar: the name without its back-tick codes,
// then the node.
std::string WhoLine(const BarPlayer& player);

}  // namespace qb
