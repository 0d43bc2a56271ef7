// Two copies of one node would read each other's lines from the same
// mailbox: a node holds a guard for its whole session, and a second copy of
// it ends at start with a message on the local console. The guard also
// tells the other nodes whether the session behind a node still runs: a
// guard file that nobody holds was left by a session that died without
// ending (killed, its machine gone down), which no longer reads its
// mailbox.
#pragma once

#include "platform/files/run_guard.h"

namespace qb {

// Takes the node's guard, or ends the program (exit code 0) when another
// copy of the node holds it. A guard file that cannot be made (a data
// directory that cannot be written, a name that is not a plain file) leaves
// the node unguarded: its posts then report what fails. A guard left by a
// session of the node that died is taken over, and that session's message
// file is removed unseen: what it holds was meant for that session's caller.
void GuardNode();

// Who holds node n's guard (the node in decimal, as the others name its
// mailbox), looked at now.
platform::GuardHolder NodeGuardHolder(int node);
// The node's bar session of this build is known to have died: its guard
// stands and nobody holds it. A node without a guard (no session of ours,
// another build's) or whose guard cannot be told is not known dead.
bool NodeSessionKnownDead(int node);

}  // namespace qb
