// Host descriptor helpers of the file layer.
#include "platform/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace platform::host_io {

int Open(const std::string& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

long ReadSome(int fd, void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing sets no errno, so one is set here for WriteErrorCode; trying
    // again could loop forever.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    // After a short write the loop goes on: with 4 of 10 bytes taken, the next call gets the last
    // 6.
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int ReadErrorCode(int host_errno) {
  // DosErrorFromErrno is not told the direction and gives a device error the write code, so a read
  // turns that into 100; other codes pass unchanged.
  int code = DosErrorFromErrno(host_errno);
  return code == kDiskWriteError ? kReadPastEnd : code;
}

int WriteErrorCode(int host_errno) {
  // A full disk, a quota and a device error are already "Disk write error".
  return DosErrorFromErrno(host_errno);
}

}  // namespace platform::host_io
