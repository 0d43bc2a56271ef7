// The guard file is deleted by the copy that holds it, before it lets its
// lock go. A copy that opened the file just before that deletion holds a lock
// on a file that no longer has the name; it sees that the name is not its
// file and opens again, so two copies never both think they hold the guard.
#include "platform/files/run_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_fd.h"

namespace platform {
namespace {

UniqueFd g_fd;  // the guard file while this copy holds it
Located g_at;   // and where it lies

bool NamesFile(const Located& at, int fd) {
  struct stat named {
  }, open{};
  return host_io::LookAt(at, named) && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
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
    UniqueFd fd = host_io::OpenAt(at, kFlags | O_CREAT | O_EXCL, 0666);
    const bool created = fd.Valid();
    if (!created && errno == EEXIST) fd = host_io::OpenAt(at, kFlags, 0);
    if (!fd.Valid()) {
      *error = errno == ELOOP ? kAccessDenied : DosErrorFromErrno(errno);
      return RunGuard::kFailed;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      *error = kAccessDenied;
      return RunGuard::kFailed;
    }
    // Made here: the group bits the umask took, in a group's directory, as
    // every shared file gets them.
    const mode_t share = host_io::SharedCreationMode(at) & (S_IRGRP | S_IWGRP);
    if (created && (st.st_mode & share) != share) ::fchmod(fd.Get(), (st.st_mode & 07777) | share);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return RunGuard::kInUse;
    if (NamesFile(at, fd.Get())) {
      g_fd = std::move(fd);
      g_at = std::move(at);
      return RunGuard::kHeld;
    }
    // The last holder deleted it as it ended: open the new one.
  }
  *error = kAccessDenied;
  return RunGuard::kFailed;
}

void ReleaseRunGuard() {
  if (!g_fd.Valid()) return;
  if (NamesFile(g_at, g_fd.Get())) ::unlinkat(g_at.dir, g_at.name.c_str(), 0);
  g_fd.Reset();
  g_at = Located{};
}

}  // namespace platform
