// The bar session: the chat room as one player on one LORD node has it.
// LORD starts the program from its own directory with the node number as the
// first argument; the bar reads its configuration and LORD's files about the
// node, starts the door runtime, greets the player and then alternates
// between showing what other nodes post and reading what the player types.
#pragma once

#include "bar/bar_state.h"

namespace qb {

// Returns after the player leaves with %QUIT; every other end passes through
// the exit chain.
void RunBar();

// The data directory (the chat files' RAM drive) from line 2 of QUORBAR.dat,
// read under the file's lock (chatfiles/chat_directory.h: ReadDataDirectory).
// Without the file the sysop gets the problem screen and the program ends;
// the caller sees nothing.
void ReadConfiguration();
// The same read; false, and nothing read, when QUORBAR.dat or its lock
// cannot be had. A read of it that fails stays pending.
bool ReadBarDataDirectory();
// Reads the node's own info file (LORD directory + InfoFileName of the node
// argument): line 1 the player number, line 6 the name, line 14 the clean
// mode. A missing file or a failed read is a run-time error.
void ReadNodeInfo();
// One line per other player in the bar (chatfiles/bar_roster.h), his name from
// PLAYER.DAT; the player's own record is left out. While the board is
// linked, one line per player of another board follows (chatfiles/remote_roster.h).
void ListPeople();
// Shows "<MORE>", waits for any key, erases the prompt.
void BarMorePrompt();

}  // namespace qb
