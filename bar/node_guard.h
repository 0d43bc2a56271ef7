// Two copies of one node would read each other's lines from the same
// mailbox: a node holds a guard for its whole session, and a second copy of
// it ends at start with a message on the local console. What the guard
// tells the other nodes is chatfiles/node_guard.h.
#pragma once

namespace qb {

// Takes the node's guard, or ends the program (exit code 0) when another
// copy of the node holds it. A guard file that cannot be made (a data
// directory that cannot be written, a name that is not a plain file) leaves
// the node unguarded: its posts then report what fails. A guard left by a
// session of the node that died is taken over, and that session's message
// file is removed unseen: what it holds was meant for that session's caller.
void GuardNode();

}  // namespace qb
