// QUORBAR WHO: who is in the bar now, for a shell or a BBS menu. Run from
// LORD's directory, or with it as the second argument (a host directory, as
// a shell names it), it prints one line per player in the bar, "Mara (node
// 1)", then, while the board is linked to other boards, one per player in
// their bars, "Ann@Dragon's Lair", in plain text without colour codes, and
// nothing when the bar is empty; exit code 0. It reads LORD's files as a node does, under the same
// locks, and writes nothing: every lock it took is gone again at its end,
// however it ends, and a run-time error (an unreadable PLAYER.DAT) is
// reported on standard error with its code as the exit code, without an
// entry in QUORBAR.ERR. Stopped by SIGTERM or SIGHUP (while it waits for a
// lock) it prints nothing and ends with exit code 1.
#pragma once

#include <string>

#include "bar/bar_roster.h"

namespace qb {

[[noreturn]] void RunWho();

// The line of one player in the bar: the name without its back-tick codes,
// then the node.
std::string WhoLine(const BarPlayer& player);

}  // namespace qb
