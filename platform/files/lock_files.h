// Lock files with a holder that shows it is alive. A lock file is an empty
// file created exclusively; this node also holds a shared advisory lock
// (flock) on the descriptor it created it with, for as long as it holds the
// lock. The kernel drops that mark when the holder dies, so a waiter can tell
// a lock whose holder is gone (or one left by a build that sets no mark)
// from one whose holder is only slow.
//
// Breaking a stale lock is sound against another node that breaks the same
// lock or takes a fresh one at the same name: the breaker holds an exclusive
// advisory lock on the file it opened, checks that the name still names that
// file, and only then unlinks it; a taker marks its new file and checks that
// the name is still its own before it counts the lock as taken.
//
// On a file system whose advisory locks other machines do not see (FUSE
// mounts such as sshfs), a lock held on another machine looks unmarked; there
// the taker writes a token of its own into the lock file, and a waiter counts
// a lock as stale only when the same token has stood at the name for several
// seconds of the waiter's own clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_system_kind.h"

namespace platform {

// Which file stands at a lock's name (the name itself, never followed).
struct LockProbe {
  enum class Kind { kAbsent, kLock, kNotALock };  // kNotALock: link, directory, FIFO, device
  Kind kind = Kind::kAbsent;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  int error = 0;  // a DOS code when the name cannot be examined (path not found, ...)
  bool operator==(const LockProbe&) const = default;
};
LockProbe ProbeLockFile(std::string_view dos_name);

// Creates the lock file and marks it as held by this process until
// ReleaseLockFile. Returns 0 when taken; kFileExists when another node holds
// the name (or it changed hands while this node took it: the caller waits
// and tries again); any other DOS code is a failure (5 for a name that is
// not a regular file or may not be created, 3, 101 for a full disk or no
// inodes left, ...). Sets no I/O result.
[[nodiscard]] int TakeLockFile(std::string_view dos_name);

// Deletes the lock file when this process holds it and the name still names
// the file it created; forgets it in any case. 0, or the DOS code of a failed
// delete. A name this process does not hold is left alone.
[[nodiscard]] int ReleaseLockFile(std::string_view dos_name);

// Releases every lock this process still holds, each as ReleaseLockFile
// does; a failed delete is not reported. For an end that must leave nothing
// behind in the shared directory, not even a lock that others would wait out
// (the program's end runs it, so a run-time error inside a locked access
// leaves no lock for the others' stale rule).
void ReleaseHeldLockFiles();

enum class BreakResult {
  kBroken,       // the stale lock was deleted
  kHolderAlive,  // its holder (or another breaker) holds the advisory lock
  kChanged,      // the name no longer names the lock examined (gone or taken anew)
  kFailed,       // it may not be examined or deleted; *error tells the DOS code
};
// Deletes the lock at the name if it is still the one probed (same file; on
// a file system without shared advisory locks, the same token) and no holder
// marks it.
[[nodiscard]] BreakResult BreakStaleLock(std::string_view dos_name, const LockProbe& probed,
                                         const std::string& token, int* error);

// True when the lock at the name is marked by a live holder: its advisory
// lock is held. False when it is not, or that cannot be told (nothing
// there, not a lock, a file system whose advisory locks other machines do
// not see). A look only: nothing is broken.
bool LockMarkedByHolder(std::string_view dos_name);

// The token a taker wrote into the lock file (empty for a lock without one,
// as other builds and local file systems leave it; empty when it cannot be
// read).
std::string ReadLockToken(std::string_view dos_name);

// The file system the lock's directory lies on, asked once per directory.
FileSystemKind LockFileSystemKind(std::string_view dos_name);

}  // namespace platform
