// One running copy per node: the copy holds an exclusive advisory lock on a
// guard file for its whole run. The kernel drops the lock when the process
// ends, however it ends, so a guard file left by a killed copy keeps nobody
// out.
#pragma once

#include <string_view>

namespace platform {

enum class RunGuard { kHeld, kInUse, kFailed };

// Opens (creating it when missing) the guard file and takes its lock.
// kInUse: another running process holds it. kFailed: the file cannot be
// opened or is not a regular file; *error tells the DOS code.
RunGuard HoldRunGuard(std::string_view dos_name, int* error);
// Deletes the guard file while it is still the one held, then lets it go.
void ReleaseRunGuard();

}  // namespace platform
