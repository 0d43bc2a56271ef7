// The file layer's host helpers that every system shares: the DOS code of
// a failed read or write, from the errno each system's calls leave.
#include "platform/files/host_io.h"

#include <cerrno>

#include "platform/files/dos_error.h"

namespace platform::host_io {

int ReadErrorCode(int host_errno) {
  // What is no plain file is refused as the open of one refuses it.
  if (host_errno == EISDIR || host_errno == EAGAIN) return kAccessDenied;
  int code = DosErrorFromErrno(host_errno);
  return code == kDiskWriteError ? kReadPastEnd : code;
}

int WriteErrorCode(int host_errno) {
  // A full disk, a quota and a device error are already "Disk write error".
  return DosErrorFromErrno(host_errno);
}

}  // namespace platform::host_io
