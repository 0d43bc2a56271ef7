// The one host call of the small-file reader: the open, which never waits
// (a FIFO opens and is refused by its status), with the other nodes left
// free to read, write and delete the file.
#pragma once

#include <string>

#include "platform/files/unique_handle.h"

namespace platform::host {

// The file at the host path, open for reading; invalid when it cannot be.
UniqueHandle OpenSmallFile(const std::string& path);

}  // namespace platform::host
