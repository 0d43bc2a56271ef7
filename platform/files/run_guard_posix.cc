// The guard file is deleted by the copy that holds it, before it lets its
// lock go. A copy that opened the file just before that deletion holds a lock
// on a file that no longer has the name; it sees that the name is not its
// file and opens again, so two copies never both think they hold the guard.
// For the same reason a look that finds the lock free counts the file as
// left by a dead copy only while the name still names the file it locked.
#include "platform/files/run_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/file_system_kind.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {
namespace {

UniqueHandle g_fd;  // the guard file while this copy holds it
Located g_at;       // and where it lies

bool NamesFile(const Located& at, Handle file) {
  host_io::FileStatus named, open;
  return host_io::LookAt(at, named) && host_io::LookAtOpen(file, open) &&
         host_io::SameFile(named, open);
}

// Another process's look at the guard takes its lock shared for a moment; a
// copy that meets such a look tries again for this long before it counts
// the guard as held by a running copy (which holds it for good).
constexpr int kBusyLooks = 20;
constexpr long kBusyLookStepNs = 10'000'000;

bool TakeExclusive(int fd) {
  for (int look = 0; look < kBusyLooks; ++look) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return true;  // no lock to be had here: the file alone guards
    const timespec step{0, kBusyLookStepNs};
    ::nanosleep(&step, nullptr);
  }
  return false;
}

// The holder's mark that the guard is made: its process id, written once it
// holds the lock and pushed to the server on a network file system, so that
// a look from another machine sees it.
void MarkHeld(int fd) {
  const std::string text = std::to_string(::getpid()) + "\r\n";
  if (::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
      ::ftruncate(fd, static_cast<off_t>(text.size())) == 0) {
    ::fsync(fd);
  }
}

}  // namespace

RunGuard HoldRunGuard(std::string_view dos_name, int* error) {
  constexpr int kAttempts = 20;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Located at = LocateForCreate(dos_name);
    if (at.error != 0) {
      *error = at.error;
      return RunGuard::kFailed;
    }
    // Open for writing: NFS makes an exclusive flock a write lock.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    UniqueHandle fd = host_io::OpenAt(at, kFlags | O_CREAT | O_EXCL, 0666);
    const bool created = fd.Valid();
    if (!created && errno == EEXIST) fd = host_io::OpenAt(at, kFlags, 0);
    if (!fd.Valid()) {
      *error = errno == ELOOP ? kAccessDenied : DosErrorFromErrno(errno);
      return RunGuard::kFailed;
    }
    struct stat st {};
    if (::fstat(Fd(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
      *error = kAccessDenied;
      return RunGuard::kFailed;
    }
    // Made here: the group bits the umask took, in a group's directory, as
    // every shared file gets them.
    const mode_t share = host_io::SharedCreationMode(at) & (S_IRGRP | S_IWGRP);
    if (created && (st.st_mode & share) != share) ::fchmod(Fd(fd), (st.st_mode & 07777) | share);
    if (!TakeExclusive(Fd(fd))) return RunGuard::kInUse;
    if (NamesFile(at, fd.Get())) {
      // Under the lock: what a copy before this one left in the file. A
      // file this copy did not make, with a mark in it, is a dead copy's;
      // one still empty is another copy's that is starting, or of an older
      // build. Where other machines' locks cannot be seen it may be a live
      // copy's on another machine.
      struct stat held {};
      const bool left = !created && ::fstat(Fd(fd), &held) == 0 && held.st_size > 0 &&
                        KindOfHostFile(at.host) != FileSystemKind::kNetworkNoLocks;
      MarkHeld(Fd(fd));
      g_fd = std::move(fd);
      g_at = std::move(at);
      return left ? RunGuard::kTakenOver : RunGuard::kHeld;
    }
    // The last holder deleted it as it ended: open the new one.
  }
  *error = kAccessDenied;
  return RunGuard::kFailed;
}

GuardHolder ProbeRunGuard(std::string_view dos_name) {
  if (InjectedFileFault(dos_name) != 0) return GuardHolder::kUnknown;
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return GuardHolder::kUnknown;
  const UniqueHandle fd = host_io::OpenAt(at, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!fd.Valid()) return errno == ENOENT ? GuardHolder::kNone : GuardHolder::kUnknown;
  if (KindOfHostFile(at.host) == FileSystemKind::kNetworkNoLocks) return GuardHolder::kUnknown;
  // This copy's own guard is not locked a second time: where a network file
  // system makes the lock a process's record lock, the look would take over
  // the holder's lock and its close let it go.
  struct stat looked {
  }, own{};
  if (g_fd.Valid() && ::fstat(Fd(fd), &looked) == 0 && ::fstat(Fd(g_fd), &own) == 0 &&
      looked.st_dev == own.st_dev && looked.st_ino == own.st_ino) {
    return GuardHolder::kAlive;
  }
  if (::flock(Fd(fd), LOCK_SH | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? GuardHolder::kAlive : GuardHolder::kUnknown;
  }
  // Free: the lock goes with the descriptor at the end of the look. The
  // holder deletes its file before it lets the lock go, so a file that the
  // name still names was not let go by a copy that ended.
  struct stat st {};
  if (::fstat(Fd(fd), &st) != 0 || !S_ISREG(st.st_mode)) return GuardHolder::kUnknown;
  if (!NamesFile(at, fd.Get())) return GuardHolder::kNone;
  return st.st_size > 0 ? GuardHolder::kDead : GuardHolder::kUnknown;
}

long RunGuardHolderId(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return 0;
  const UniqueHandle fd = host_io::OpenAt(at, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  if (!fd.Valid() || ::fstat(Fd(fd), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  // The mark is a process id and a line end: a few bytes are all it takes.
  char text[24] = {};
  const long n = host_io::ReadSome(fd.Get(), text, sizeof text - 1);
  long id = 0;
  for (long i = 0; i < n && text[i] >= '0' && text[i] <= '9' && id < 100'000'000; ++i) {
    id = id * 10 + (text[i] - '0');
  }
  return id;
}

void ReleaseRunGuard() {
  if (!g_fd.Valid()) return;
  if (NamesFile(g_at, g_fd.Get())) ::unlinkat(Fd(g_at.dir), g_at.name.c_str(), 0);
  g_fd.Reset();
  g_at = Located{};
}

}  // namespace platform
