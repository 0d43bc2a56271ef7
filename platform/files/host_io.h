// Small helpers over host handles for the file layer: calls restarted
// after a signal, the opening of a file that may lie in a directory others
// can write, and the DOS code of a failed read or write. A file is named by
// where it was located (its directory's handle and its name there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/dos_path.h"
#include "platform/files/handle.h"
#include "platform/files/unique_handle.h"

namespace platform::host_io {

// What a name in a directory is, as the file layer tells them apart.
enum class FileKind { kRegular, kDirectory, kLink, kOther };

// The status of a file as the host reports it, in the platform's own terms.
// A file is the same file as another when its device and its number on that
// device are the same.
struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::int64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t number = 0;  // the file's number on its device
  std::uint64_t links = 0;   // names the file has (0 once it has none)
  std::uint32_t owner = 0;   // the owning user and group, as the host numbers them
  std::uint32_t group = 0;
  std::uint32_t permissions = 0;  // the host's permission bits for the owner, group and others
};

inline bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.number == b.number;
}

// The open of the located name (flags and mode as the host's open takes
// them), restarted after a signal; the handle is not inherited.
[[nodiscard]] UniqueHandle OpenAt(const Located& at, int flags, unsigned mode = 0666);

// What OpenRegular does when the name is free.
// kCreateNew: as kCreate, for a name just found missing, so the create-new
// is tried first.
enum class Missing { kFail, kCreate, kCreateNew };

struct Opened {
  UniqueHandle fd;  // none on failure
  int error = 0;    // the DOS code of a failure
  bool created = false;
  std::int64_t size = 0;  // the file's size once opened
};

// Opens a plain file and nothing else. The last component is never followed
// as a symbolic link, a FIFO or device is never waited on (it is opened
// without blocking, looked at and refused), and whatever is not a regular
// file is refused as access denied (5), like a directory. `flags` are the
// access flags and O_APPEND; O_TRUNC is applied to the regular file only,
// after the check. With Missing::kCreate a free name is created exclusively,
// so an existing file is never truncated by a create that raced with another
// process, and an existing one is opened without O_CREAT (which a sticky
// directory may refuse for another user's file). A created file gets group
// read and write when its directory is group-writable, so nodes of one group
// share what each of them creates there.
[[nodiscard]] Opened OpenRegular(const Located& at, int flags, Missing missing);

// Opens an existing file for reading as OpenRegular does, but without a look
// at its status (its size is unknown: -1), for a reader whose reads tell
// what it is: a directory fails the first read, a FIFO reads as empty or
// fails (see ReadErrorCode).
[[nodiscard]] Opened OpenToRead(const Located& at);

// Whether a create-new that failed with host_errno may have met a file of
// that name: "exists", or on a network file system the plain failure an sftp
// server answers for a name another machine created between the kernel's
// lookup and the create (sshfs reports it as EPERM), or a refusal where a
// file now stands. The caller tries again as for "exists", for a bounded
// while, since a refusal with nothing there looks the same for a moment.
bool CreateMayHaveMetAFile(const Located& at, int host_errno);

// The permissions a new file gets in the located directory: read and write
// for everyone under the umask, with the group's kept when that directory is
// group-writable.
std::uint32_t SharedCreationMode(const Located& at);

// The status of the located name itself (a link is not followed); false
// with errno when it cannot be looked at.
[[nodiscard]] bool LookAt(const Located& at, FileStatus& status);
// The status of an open file; false with errno when it cannot be had.
[[nodiscard]] bool LookAtOpen(Handle file, FileStatus& status);

// Reads up to size bytes; returns the count, 0 at the end, -1 on failure.
[[nodiscard]] long ReadSome(Handle file, void* data, std::size_t size);
// Moves the open file's position to offset bytes from its start; false on
// failure (errno set).
[[nodiscard]] bool SeekTo(Handle file, std::int64_t offset);
// Writes all of data; false on failure (errno set).
[[nodiscard]] bool WriteAll(Handle file, const void* data, std::size_t size);
// The DOS code of a failed read (100 for a device error) or write (101 for a
// full disk or a device error).
int ReadErrorCode(int host_errno);
int WriteErrorCode(int host_errno);

}  // namespace platform::host_io
