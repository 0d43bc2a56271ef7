// One running copy per node: the copy holds an exclusive advisory lock on a
// guard file for its whole run. The kernel drops the lock when the process
// ends, however it ends, so a guard file left by a killed copy keeps nobody
// out. A copy writes its process id into the guard once it holds it and
// deletes the file as it ends; so a guard file that has content and no
// holder was left by a copy that died, and others can tell it from one that
// is being made at this moment (still empty).
#pragma once

#include <string_view>

namespace platform {

enum class RunGuard {
  kHeld,
  kTakenOver,  // held; the file was left by a copy that died holding it
  kInUse,
  kFailed,
};

// Opens (creating it when missing) the guard file and takes its lock.
// kInUse: another running process holds it. kFailed: the file cannot be
// opened or is not a regular file; *error tells the DOS code. On a file
// system whose advisory locks other machines do not see, a file already
// there is never called left by a dead copy (it may be a live one's on
// another machine).
[[nodiscard]] RunGuard HoldRunGuard(std::string_view dos_name, int* error);
// Deletes the guard file while it is still the one held, then lets it go.
void ReleaseRunGuard();

// Who holds the guard at the name, as another process sees it. A look only:
// it takes the lock for no longer than the look (a copy that starts then
// tries again, see HoldRunGuard) and changes nothing.
enum class GuardHolder {
  kNone,     // no guard file: no copy runs (or one of a build that makes none)
  kAlive,    // a running process holds it
  kDead,     // the file of a copy that died holding it: nobody holds it now
  kUnknown,  // cannot be told: a guard being made, a file system whose locks
             // other machines do not see, a name that cannot be looked at
};
GuardHolder ProbeRunGuard(std::string_view dos_name);
// The process id the holder wrote into the guard file, 0 when there is
// none to read (a guard being made, no file): for a message that names the
// copy that runs.
long RunGuardHolderId(std::string_view dos_name);

}  // namespace platform
