// Lock files and file presence: the protocol by which the nodes share files.
// A lock is an empty file beside the shared file, named by replacing the
// shared name's last character with an upper-case X. Names, the 10 ms step
// and the stale rule are part of the protocol between nodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_presence.h"

namespace qb {

std::string LockName(std::string_view name);
// Waits until the lock of name is free and takes it. A lock whose holder is
// alive is waited for as long as it stays; one without a live holder is
// cleared after nine 10 ms waits (on a file system whose advisory locks other
// machines do not see: once the same take has stood for several seconds).
// Each step of the wait runs the wait check (SetLockWaitCheck), by which a
// node's session ends as a lost carrier does when the caller hangs up or a
// hang-up or termination signal arrives.
// False when the lock could not be taken for any other reason than another
// node holding it (a name that can never become a lock, a lock that may not
// be cleared, a full disk, ...): the failure is then pending and the caller
// must not touch the shared file.
[[nodiscard]] bool LockFile(std::string_view name);
// LockFile for a session that is ending: a lock still taken at the deadline
// (platform::MonotonicMs) is given up, as access denied, instead of being
// waited for longer.
[[nodiscard]] bool LockFileBefore(std::string_view name, std::int64_t deadline_ms);
// A take of a lock for a caller that has other work to do while a live
// holder keeps it (a post, which goes on to the other recipients). With a
// patience below 0: one look, taken when nobody holds it. Otherwise the
// wait of LockFile, given up once patience_ms have passed and the lock
// still stands marked by a live holder, or when the stale rule finds its
// holder alive; a lock without a mark is waited for and cleared by the
// stale rule as ever.
enum class LockTry {
  kTaken,
  kHeld,    // another node holds it: not taken, nothing pending
  kFailed,  // as LockFile's false: the failure is pending
};
inline constexpr int kOneLook = -1;
[[nodiscard]] LockTry LockFileUnlessHeld(std::string_view name, int patience_ms);
// Deletes the lock when this node holds it and it is still the one it made.
void UnlockFile(std::string_view name);

// A check run at each step of a wait for a lock (and of an append's wait
// for a file that vanished), set by the program: a node's session checks
// its caller's carrier there (and may end); the link gives every wait up
// once it is asked to stop. False gives the wait up: a take with a
// patience (LockFileUnlessHeld) then counts the lock as kHeld, any other
// fails as access denied. nullptr (the start) for none.
using LockWaitCheck = bool (*)();
void SetLockWaitCheck(LockWaitCheck check);
[[nodiscard]] bool RunLockWaitCheck();

}  // namespace qb
