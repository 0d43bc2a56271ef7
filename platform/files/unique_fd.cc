/*
 * Closes descriptors for their owner; resetting to the descriptor already held keeps it open.
 */
#include "platform/files/unique_fd.h"

#include <unistd.h>

namespace platform {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  const int fd = Release();
  return fd >= 0 ? ::close(fd) : 0;
}

}  // namespace platform
