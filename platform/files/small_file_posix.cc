// The small-file reader's open on POSIX: one that never waits.
#include <fcntl.h>

#include <cerrno>

#include "platform/files/descriptor_posix.h"
#include "platform/files/small_file_host.h"

namespace platform::host {

UniqueHandle OpenSmallFile(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), kFlags);
  } while (fd < 0 && errno == EINTR);
  return OwnFd(fd);
}

}  // namespace platform::host
