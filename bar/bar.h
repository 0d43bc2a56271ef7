// The bar session: the chat room as one player on one LORD node has it.
#pragma once

namespace qb {

// Returns after the player leaves with %QUIT; every other end passes through
// the exit chain.
void RunBar();

}  // namespace qb
