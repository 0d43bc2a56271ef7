// Two copies of one node would read each other's lines from the same
// mailbox: a node holds a guard for its whole session, and a second copy of
// it ends at start with a message on the local console.
#pragma once

namespace qb {

// Takes the node's guard, or ends the program (exit code 0) when another
// copy of the node holds it. A guard file that cannot be made (a data
// directory that cannot be written, a name that is not a plain file) leaves
// the node unguarded: its posts then report what fails.
void GuardNode();

}  // namespace qb
