// Host descriptor helpers of the file layer.
#include "platform/files/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_system_kind.h"
#include "platform/files/host_path.h"

namespace platform::host_io {

namespace {

// Never through a link, never waiting on a FIFO or device, never taking a
// terminal as the controlling one.
constexpr int kGuardedOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// A name that keeps appearing and vanishing between the open and the
// exclusive create is given up after this many rounds.
constexpr int kOpenRounds = 4;

// The DOS code of a refused guarded open: a link in the last place (ELOOP
// under O_NOFOLLOW) is no file to use, like a directory; a FIFO without a
// reader or a socket (ENXIO) likewise, which the errno table already says.
int GuardedOpenError(const Located& at, int host_errno) {
  FileStatus st;
  if (host_errno == ELOOP && LookAt(at, st) && st.kind == FileKind::kLink) {
    return kAccessDenied;
  }
  return DosErrorFromErrno(host_errno);
}

// Keeps the descriptor only when it is a regular file; st holds its status.
// The O_NONBLOCK it was opened with (so that a FIFO is never waited on)
// stays: it means nothing to a regular file's reads and writes.
bool KeepRegular(int fd, struct stat& st, int& error) {
  if (::fstat(fd, &st) != 0) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kAccessDenied;
    return false;
  }
  return true;
}

// Whether the directory of path is group-writable. Looked at once per
// directory a process creates files in: a node creates a file at nearly
// every delivery, and a look costs a round trip on a network file system.
// Known by its absolute path, so that a change of directory asks anew.
bool InGroupsDirectory(const Located& at) {
  static std::map<std::string, bool> known;
  const std::string dir = DirectoryOf(AbsoluteHostPath(at.host));
  if (const auto it = known.find(dir); it != known.end()) return it->second;
  struct stat st {};
  if (::fstatat(Fd(at.dir), "", &st, AT_EMPTY_PATH) != 0) return false;  // asked again next time
  const bool group = (st.st_mode & S_IWGRP) != 0;
  if (known.size() < 64) known.emplace(dir, group);
  return group;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) {
    status.kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    status.kind = FileKind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    status.kind = FileKind::kLink;
  }
  status.size = static_cast<std::int64_t>(st.st_size);
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.number = static_cast<std::uint64_t>(st.st_ino);
  status.links = static_cast<std::uint64_t>(st.st_nlink);
  status.owner = static_cast<std::uint32_t>(st.st_uid);
  status.group = static_cast<std::uint32_t>(st.st_gid);
  status.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  return status;
}

}  // namespace

bool LookAt(const Located& at, FileStatus& status) {
  struct stat st {};
  if (::fstatat(Fd(at.dir), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  status = StatusOf(st);
  return true;
}

bool LookAtOpen(Handle file, FileStatus& status) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return false;
  status = StatusOf(st);
  return true;
}

bool CreateMayHaveMetAFile(const Located& at, int host_errno) {
  if (host_errno == EEXIST) return true;
  if (host_errno != EPERM && host_errno != EACCES) return false;
  if (!IsNetworkFileSystem(KindOfHostFile(at.host))) return false;
  FileStatus st;
  return host_errno == EPERM || LookAt(at, st);
}

UniqueHandle OpenAt(const Located& at, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::openat(Fd(at.dir), at.name.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return OwnFd(fd);
}

std::uint32_t SharedCreationMode(const Located& at) {
  mode_t mode = static_cast<mode_t>(0666 & ~CurrentUmask());
  if (InGroupsDirectory(at)) mode |= S_IRGRP | S_IWGRP;
  return static_cast<std::uint32_t>(mode);
}

Opened OpenRegular(const Located& at, int flags, Missing missing) {
  const bool truncate = (flags & O_TRUNC) != 0;
  flags &= ~(O_TRUNC | O_CREAT | O_EXCL);
  Opened opened;
  for (int round = 0; round < kOpenRounds; ++round) {
    const bool create_first = round == 0 && missing == Missing::kCreateNew;
    UniqueHandle fd = create_first ? UniqueHandle() : OpenAt(at, flags | kGuardedOpen);
    if (create_first) errno = ENOENT;
    opened.created = false;
    if (!fd.Valid() && errno == ENOENT && missing != Missing::kFail) {
      // The umask is applied by the kernel; a group's directory gets its
      // group bits back below.
      fd = OpenAt(at, flags | kGuardedOpen | O_CREAT | O_EXCL, 0666);
      // Created by someone else since the first try: open that file.
      if (!fd.Valid() && CreateMayHaveMetAFile(at, errno)) continue;
      opened.created = fd.Valid();
    }
    if (!fd.Valid()) {
      opened.error = GuardedOpenError(at, errno);
      return opened;
    }
    // A file this open created is a new regular file: only a group's
    // directory asks to look at it, for the bits the umask took.
    struct stat st {};
    bool kept = true;
    constexpr mode_t kGroupShare = S_IRGRP | S_IWGRP;
    if (!opened.created) {
      kept = KeepRegular(Fd(fd), st, opened.error);
    } else if (InGroupsDirectory(at) && ::fstat(Fd(fd), &st) == 0 &&
               (st.st_mode & kGroupShare) != kGroupShare) {
      ::fchmod(Fd(fd), (st.st_mode & 07777) | kGroupShare);
    }
    if (kept && truncate && !opened.created && ::ftruncate(Fd(fd), 0) != 0) {
      opened.error = DosErrorFromErrno(errno);
      kept = false;
    }
    if (!kept) {
      opened.created = false;
      return opened;
    }
    opened.size = truncate || opened.created ? 0 : static_cast<std::int64_t>(st.st_size);
    opened.fd = std::move(fd);
    return opened;
  }
  opened.error = kAccessDenied;
  return opened;
}

Opened OpenToRead(const Located& at) {
  Opened opened;
  opened.fd = OpenAt(at, O_RDONLY | kGuardedOpen);
  if (!opened.fd.Valid()) opened.error = GuardedOpenError(at, errno);
  opened.size = -1;
  return opened;
}

long ReadSome(Handle file, void* data, std::size_t size) {
  const int fd = Fd(file);
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

bool SeekTo(Handle file, std::int64_t offset) {
  return ::lseek(Fd(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool WriteAll(Handle file, const void* data, std::size_t size) {
  const int fd = Fd(file);
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform::host_io
