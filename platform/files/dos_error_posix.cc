// The DOS code of a POSIX errno value, as a PC would have reported the failure.
#include "platform/files/dos_error.h"

#include <cerrno>

namespace platform {

int DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case 0:
      return kNoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return kAccessDenied;
    case EBADF:
      return kBadHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
      return kDiskWriteError;
    default:
      return kAccessDenied;
  }
}

}  // namespace platform
