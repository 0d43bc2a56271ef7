// The DOS code of an errno value, as a PC would have reported the failure:
// the host's own on POSIX, and on Windows the C runtime's and those the file
// layer sets from Win32 errors (dos_error_windows.cc).
#include "platform/files/dos_error.h"

#include <cerrno>

namespace platform {
namespace {

// A quota that is full, where the host has quotas: the disk is full for
// this user.
#ifdef EDQUOT
constexpr int kQuotaExceeded = EDQUOT;
#else
constexpr int kQuotaExceeded = -1;
#endif

}  // namespace

int DosErrorFromErrno(int host_errno) {
  if (host_errno == kQuotaExceeded) return kDiskWriteError;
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
    case EFBIG:
    case EIO:
      return kDiskWriteError;
    default:
      return kAccessDenied;
  }
}

}  // namespace platform
