// The errno nearest a Win32 error, for the file layer's shared code, which
// reads failures as errno values (DosErrorFromErrno, dos_error.cc).
#include "platform/files/dos_error.h"

#include <windows.h>

#include <cerrno>

#include "platform/files/descriptor_windows.h"

namespace platform {
namespace {

// A reparse point met where the open asked to stop at one (not named by
// every SDK's headers).
constexpr DWORD kStoppedOnSymlink = 681;

}  // namespace

int SetErrnoFromWin32(unsigned long error) {
  int value = EACCES;
  switch (error) {
    case ERROR_SUCCESS:
      value = 0;
      break;
    case ERROR_FILE_NOT_FOUND:
      value = ENOENT;
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      value = ENOTDIR;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      value = ENAMETOOLONG;
      break;
    case ERROR_CANT_RESOLVE_FILENAME:
    case kStoppedOnSymlink:
      value = ELOOP;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      value = EMFILE;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      value = EEXIST;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      value = EBUSY;
      break;
    case ERROR_WRITE_PROTECT:
      value = EROFS;
      break;
    case ERROR_INVALID_HANDLE:
      value = EBADF;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      value = ENOSPC;
      break;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
      value = EIO;
      break;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
      value = EINVAL;
      break;
    case ERROR_DELETE_PENDING:
    case ERROR_ACCESS_DENIED:
    default:
      value = EACCES;
      break;
  }
  errno = value;
  return value;
}

int SetErrnoFromLastError() { return SetErrnoFromWin32(::GetLastError()); }

}  // namespace platform
