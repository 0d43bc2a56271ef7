// Lock files and file presence: the protocol by which the nodes share files.
// A lock is an empty file beside the shared file, named by replacing the
// shared name's last character with an upper-case X. Names, the 10 ms step
// and the stale rule are part of the protocol between nodes.
#pragma once

#include <string>
#include <string_view>

#include "common/file_presence.h"

namespace qb {

std::string LockName(std::string_view name);
// Waits until the lock of name is absent (a stale lock is cleared after nine
// 10 ms waits), then creates it exclusively; a creation that finds the lock
// present again goes back to waiting. A failure to create stays pending.
void LockFile(std::string_view name);
void UnlockFile(std::string_view name);

}  // namespace qb
