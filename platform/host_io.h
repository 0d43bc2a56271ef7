// Small helpers over host descriptors for the file layer: calls restarted
// after a signal, and the DOS code of a failed read or write.
#pragma once

#include <cstddef>
#include <string>

namespace platform::host_io {

// open(2), restarted after a signal; the descriptor is not inherited.
int Open(const std::string& path, int flags, unsigned mode = 0666);
// Reads up to size bytes; returns the count, 0 at the end, -1 on failure.
long ReadSome(int fd, void* data, std::size_t size);
// Writes all of data; false on failure (errno set).
bool WriteAll(int fd, const void* data, std::size_t size);
// The DOS code of a failed read (100 for a device error) or write (101 for a
// full disk or a device error).
int ReadErrorCode(int host_errno);
int WriteErrorCode(int host_errno);

}  // namespace platform::host_io
