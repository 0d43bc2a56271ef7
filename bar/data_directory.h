// A look at the data directory before the session uses it.
#pragma once

namespace qb {

// Warns the sysop on the local console when every user may write the data
// directory and it lacks the sticky bit: anyone could then delete or replace
// the nodes' message files and signals. The session goes on.
void WarnIfDataDirectoryOpen();
// Warns when the data directory lacks its closing backslash: it is then a
// prefix of the chat files' names (D:\chat gives D:\chatNACT1.DAT), as
// other builds read it too, and a node that spells it otherwise never hears
// this one.
void WarnIfDataDirectoryUnended();
// A data directory that holds a control character (chatfiles/
// chat_directory.h: kControlByte) is refused: the sysop is told where the
// character is, on the local console, and the session ends with the
// run-time error of a path that is not found (error 3, in QUORBAR.ERR), as
// any use of the name would. Returns when the name holds none.
void RefuseDataDirectoryControlByte();

}  // namespace qb
