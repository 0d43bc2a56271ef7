/*
 * Closes through close(2), dropping its result in Reset and returning it from Close.
 */
#include "platform/files/unique_handle.h"

#include <unistd.h>

#include "platform/files/descriptor_posix.h"

namespace platform {

void UniqueHandle::Reset(Handle handle) {
  if (Fd(handle_) >= 0 && handle_ != handle) ::close(Fd(handle_));
  handle_ = handle;
}

int UniqueHandle::Close() {
  // Emptied first, so the destructor cannot close a reused number.
  const int fd = Fd(Release());
  return fd >= 0 ? ::close(fd) : 0;
}

}  // namespace platform
