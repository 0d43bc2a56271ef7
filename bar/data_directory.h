// A look at the data directory before the session uses it.
#pragma once

namespace qb {

// Warns the sysop on the local console when every user may write the data
// directory and it lacks the sticky bit: anyone could then delete or replace
// the nodes' message files and signals. The session goes on.
void WarnIfDataDirectoryOpen();

}  // namespace qb
