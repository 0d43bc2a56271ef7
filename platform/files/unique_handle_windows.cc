/*
 * Closes through CloseHandle; Close reports a failure through errno, Reset drops it.
 */
#include "platform/files/unique_handle.h"

#include <windows.h>

#include "platform/files/descriptor_windows.h"

namespace platform {

void UniqueHandle::Reset(Handle handle) {
  // Resetting to the handle already held must leave it open.
  if (handle_.Valid() && handle_ != handle) ::CloseHandle(Win(handle_));
  handle_ = handle;
}

int UniqueHandle::Close() {
  const Handle handle = Release();
  if (!handle.Valid()) return 0;
  if (::CloseHandle(Win(handle))) return 0;
  SetErrnoFromLastError();
  return -1;
}

}  // namespace platform
