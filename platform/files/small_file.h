// A small text file read whole (a configuration): the file the name opens
// must be a regular one, and no bigger than its reader's bound. A FIFO is
// opened without waiting for a writer and refused, as are a device and a
// directory, so a read never blocks and never takes more than the bound.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

enum class SmallFileStatus {
  kRead,
  kUnreadable,  // missing or not readable
  kNotRegular,  // a FIFO, a device, a directory
  kTooLarge,    // more than the bound
};

// The whole file at the host path, at most max_bytes of it.
[[nodiscard]] SmallFileStatus ReadSmallFile(const std::string& path, std::size_t max_bytes,
                                            std::string& text);

}  // namespace platform
