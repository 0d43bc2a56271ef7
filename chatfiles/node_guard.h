// A node holds a guard for its whole session, and the link for its whole
// run. The guard also tells the
// other nodes whether the session behind a node still runs: a guard file
// that nobody holds was left by a session that died without ending
// (killed, its machine gone down), which no longer reads its mailbox.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/run_guard.h"

namespace qb {

// data directory + "NACT" + node + ".RUN": beside the node's own message
// file, where every copy of that node meets; other builds never look at it.
std::string NodeGuardName(std::string_view node);

// Who holds node n's guard (the node in decimal, as the others name its
// mailbox), looked at now.
platform::GuardHolder NodeGuardHolder(int node);
// The node's bar session of this build is known to have died: its guard
// stands and nobody holds it. A node without a guard (no session of ours,
// another build's) or whose guard cannot be told is not known dead.
bool NodeSessionKnownDead(int node);

// The link holds a guard of its own for its whole run, in the data
// directory as a node's: a second link of the board would take the first
// one's session at the broker and the two would knock each other off.
std::string LinkGuardName();

}  // namespace qb
