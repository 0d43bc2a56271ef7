// The file layer's host helpers on Windows. Every open shares the file
// for reading, writing and deleting, so that the nodes never lock each
// other out of a shared file, and opens a reparse point in the last place
// as itself, so that a link is looked at and refused, never followed.
// The POSIX open flags the shared code passes (O_RDONLY, O_WRONLY, O_RDWR,
// O_APPEND, O_CREAT, O_EXCL, O_TRUNC) are read as the system's access and
// disposition; failures leave errno as the POSIX side does.
#include "platform/files/host_io.h"

#include <fcntl.h>
#include <windows.h>

#include <cerrno>

#include "platform/files/descriptor_windows.h"
#include "platform/files/dos_error.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The extended disposition (Windows 10 1607 and later), declared here as
// the system defines it, since not every SDK's headers do.
struct DispositionInfoEx {
  DWORD Flags;
};
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;

}  // namespace

UniqueHandle OpenHostName(const std::string& host, unsigned long access,
                          unsigned long disposition) {
  const std::wstring path = WideFromPc(host);
  const HANDLE file = ::CreateFileW(
      path.c_str(), access, kShareAll, nullptr, disposition,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) SetErrnoFromLastError();
  return OwnWin(file);
}

bool DeleteOpenFile(Handle file) {
  DispositionInfoEx posix{kDispositionDelete | kDispositionPosixSemantics};
  if (::SetFileInformationByHandle(Win(file), kFileDispositionInfoEx, &posix, sizeof posix)) {
    return true;
  }
  FILE_DISPOSITION_INFO legacy{TRUE};
  if (::SetFileInformationByHandle(Win(file), FileDispositionInfo, &legacy, sizeof legacy)) {
    return true;
  }
  SetErrnoFromLastError();
  return false;
}

bool DeleteHostName(const std::string& host) {
  const UniqueHandle file = OpenHostName(host, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  return file.Valid() && DeleteOpenFile(file.Get());
}

namespace host_io {
namespace {

// The status of an open handle: a reparse point is a link whatever it
// leads to; a file with a delete pending has no name left.
bool StatusOfHandle(HANDLE file, FileStatus& status) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) {
    SetErrnoFromLastError();
    return false;
  }
  status = FileStatus{};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = FileKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = FileKind::kDirectory;
  } else if (::GetFileType(file) == FILE_TYPE_DISK) {
    status.kind = FileKind::kRegular;
  }
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                          info.nFileSizeLow);
  status.device = info.dwVolumeSerialNumber;
  status.number = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status.links = info.nNumberOfLinks;
  FILE_STANDARD_INFO standard{};
  if (::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    status.links = 0;
  }
  // The rights are the directory's inherited ACL's; the bits say only
  // whether the file may be written at all.
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  return true;
}

DWORD AccessOf(int flags) {
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  DWORD rights = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  if (access == O_RDONLY || access == O_RDWR) rights |= FILE_READ_DATA;
  if (access == O_WRONLY || access == O_RDWR) {
    rights |= FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES;
  }
  return rights;
}

DWORD DispositionOf(int flags) {
  if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) return CREATE_NEW;
  if ((flags & O_CREAT) != 0) return (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
  return (flags & O_TRUNC) != 0 ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// Keeps the handle only when it is a plain file; status holds its status.
bool KeepRegular(HANDLE file, FileStatus& status, int& error) {
  if (!StatusOfHandle(file, status)) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  if (status.kind != FileKind::kRegular) {
    error = kAccessDenied;
    return false;
  }
  return true;
}

}  // namespace

bool LookAt(const Located& at, FileStatus& status) {
  const UniqueHandle file = OpenHostName(at.host, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (!file.Valid()) {
    // A name whose delete is pending is as good as gone.
    if (::GetLastError() == ERROR_DELETE_PENDING) errno = ENOENT;
    return false;
  }
  return StatusOfHandle(Win(file), status);
}

bool LookAtOpen(Handle file, FileStatus& status) { return StatusOfHandle(Win(file), status); }

bool CreateMayHaveMetAFile(const Located& at, int host_errno) {
  static_cast<void>(at);
  // A name whose delete is pending (where deletes lack POSIX semantics, a
  // file another process still has open) refuses a create as access denied
  // and cannot be looked at either: met, and gone once its last handle
  // closes. The caller tries again for a bounded while.
  return host_errno == EEXIST || host_errno == EACCES;
}

UniqueHandle OpenAt(const Located& at, int flags, unsigned mode) {
  static_cast<void>(mode);  // the directory's inherited ACL gives the rights
  return OpenHostName(at.host, AccessOf(flags), DispositionOf(flags));
}

std::uint32_t SharedCreationMode(const Located&) { return 0666; }

Opened OpenRegular(const Located& at, int flags, Missing missing) {
  const bool truncate = (flags & O_TRUNC) != 0;
  flags &= ~(O_TRUNC | O_CREAT | O_EXCL);
  Opened opened;
  // One call opens an existing file or creates a missing one; the system
  // tells which.
  const DWORD disposition = missing == Missing::kFail ? OPEN_EXISTING : OPEN_ALWAYS;
  UniqueHandle file = OpenHostName(at.host, AccessOf(flags), disposition);
  if (!file.Valid()) {
    opened.error = DosErrorFromErrno(errno);
    return opened;
  }
  opened.created = disposition == OPEN_ALWAYS && ::GetLastError() != ERROR_ALREADY_EXISTS;
  FileStatus st;
  if (!KeepRegular(Win(file), st, opened.error)) {
    opened.created = false;
    return opened;
  }
  if (truncate && !opened.created) {
    FILE_END_OF_FILE_INFO end{};
    if (!::SetFileInformationByHandle(Win(file), FileEndOfFileInfo, &end, sizeof end)) {
      opened.error = DosErrorFromErrno(SetErrnoFromLastError());
      return opened;
    }
  }
  opened.size = truncate || opened.created ? 0 : st.size;
  opened.fd = std::move(file);
  return opened;
}

Opened OpenToRead(const Located& at) {
  Opened opened;
  opened.fd = OpenHostName(at.host, AccessOf(O_RDONLY), OPEN_EXISTING);
  if (!opened.fd.Valid()) opened.error = DosErrorFromErrno(errno);
  opened.size = -1;
  return opened;
}

long ReadSome(Handle file, void* data, std::size_t size) {
  DWORD got = 0;
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (::ReadFile(Win(file), data, want, &got, nullptr)) return static_cast<long>(got);
  const DWORD error = ::GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  // A directory's handle reads as a directory does on POSIX.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_ACCESS_DENIED) {
    errno = EISDIR;
    return -1;
  }
  SetErrnoFromWin32(error);
  return -1;
}

bool SeekTo(Handle file, std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (::SetFilePointerEx(Win(file), to, nullptr, FILE_BEGIN)) return true;
  SetErrnoFromLastError();
  return false;
}

bool WriteAll(Handle file, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::WriteFile(Win(file), bytes, chunk, &written, nullptr)) {
      SetErrnoFromLastError();
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

}  // namespace host_io
}  // namespace platform
