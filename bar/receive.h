// The receipt of a node's own message file NACT<n>.DAT (bar/post.h).
#pragma once

namespace qb {

// Takes the node's waiting lines in one locked read, deletes the file, and
// only then shows them, so the lock is never held while lines go out. After
// the file's bell rang (or its presence check found it) the file is not
// looked for before the lock is taken.
enum class LinesLookedFor { kNotYet, kFound };
void ReceiveLines(LinesLookedFor look = LinesLookedFor::kNotYet);
// Removes the node's own message file unseen, under its lock, as the
// %QUIT does: for a session that ends without it, from the exit chain, so
// that the node's next caller is not shown what was meant for this one. A
// lock that a live holder keeps leaves the file; nothing raises.
void RemoveOwnMessagesAtEnd();

}  // namespace qb
