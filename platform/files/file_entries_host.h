// The steps of the directory entries that each system does with its own
// calls; each leaves errno set when it fails.
#pragma once

#include <string>

#include "platform/files/dos_path.h"

namespace platform {

// Creates the located name as a new empty file, exclusively and never
// through a link, with the shared rights of its directory, and closes it
// at once without a write, so that watchers of the directory see no
// written file.
[[nodiscard]] bool CreateEmptyFile(const Located& at);
// Removes the located name (a link itself, never what it names).
[[nodiscard]] bool RemoveEntry(const Located& at);
// The name of an existing located entry as it is spelled on disk.
std::string EntrySpelling(const Located& at);

}  // namespace platform
