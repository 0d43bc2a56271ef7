// Lock files marked by their holder's advisory lock. Only the creation, the
// release and the break touch the file system in a way other nodes notice;
// the probe is one lstat. A lock's name is used as the system spells it,
// which every node does alike, so no lookup of its case-variants precedes
// the create-new that answers whether it is taken. The descriptor of every
// held lock stays open until its release, because the mark lives on that
// open file: closing it would drop the mark while the lock is still in use.
#include "platform/files/lock_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/host_io.h"
#include "platform/files/lock_files_host.h"
#include "platform/files/unique_handle.h"
#include "platform/process/exit_chain.h"

namespace platform::lock_host {
namespace {

int Unlink(const Located& at) { return ::unlinkat(Fd(at.dir), at.name.c_str(), 0); }

// A token unique to one take of one lock: the process and 64 random bits.
std::string NewToken() {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    static std::uint64_t counter = 0;
    random = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter ^
             static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&counter));
  }
  return TokenText(static_cast<long>(::getpid()), random);
}

std::string ReadToken(int fd) {
  char text[64];
  const ssize_t got = ::pread(fd, text, sizeof text, 0);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

UniqueHandle OpenForBreak(const Located& at, int flags) {
  return host_io::OpenAt(at, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

int TakeOnHost(std::string_view dos_name) {
  if (int code = InjectedFileFault(dos_name)) return code;
  Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return at.error;
  const FileSystemKind kind = KindOfHostFile(at.host);
  const bool tokened = kind == FileSystemKind::kNetworkNoLocks;
  // Read-only where no token is written: closing it is no write, so nodes
  // watching the directory do not wake for each other's locks.
  const int flags = (tokened ? O_WRONLY : O_RDONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
  const auto created_before = std::chrono::steady_clock::now();
  UniqueHandle fd = host_io::OpenAt(at, flags, 0666);
  if (!fd.Valid()) {
    const int error = errno;
    // Taken, or released again since: either way waited for and tried
    // anew. A refusal with nothing there ends with the waiter's limit.
    if (host_io::CreateMayHaveMetAFile(at, error)) return TakenBy(at);
    return DosErrorFromErrno(error);
  }
  const bool refused = ::flock(Fd(fd), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  const bool unbroken = !refused && kind == FileSystemKind::kLocal && StillYoung(created_before);
  host_io::FileStatus own;
  own.links = 1;  // as created, when no look is needed
  if (!unbroken && !host_io::LookAtOpen(fd.Get(), own)) return DosErrorFromErrno(errno);
  if (refused) {
    // A breaker examines the new file as if it were the lock it waited on;
    // it will find it is not and leave it, so the file is still this node's
    // to remove. Try again as if the name had been taken.
    if (NamesFile(at, own)) Unlink(at);
    return kFileExists;
  }
  // Stopped between the create and the mark for longer than the stale rule
  // allows, this node may have had its unmarked file broken and the name
  // taken by another: the lock is not this node's. Once marked, no node
  // breaks it, so the look after the mark is the one that counts.
  if (!StillNamed(at, own, kind)) return kFileExists;
  if (tokened) {
    const std::string token = NewToken();
    if (!host_io::WriteAll(fd.Get(), token.data(), token.size())) {
      const int code = host_io::WriteErrorCode(errno);
      Unlink(at);
      return code;
    }
  }
  Held().push_back(
      {std::string(dos_name), std::move(at), std::move(fd), kind, own, created_before});
  SetEndDuty(EndDuty::kLockFiles, ReleaseHeldLockFiles);
  return kNoError;
}

int ReleaseOnHost(std::string_view dos_name) {
  std::vector<HeldLock>& held = Held();
  const auto it = std::find_if(held.begin(), held.end(),
                               [&](const HeldLock& lock) { return lock.dos_name == dos_name; });
  if (it == held.end()) return kNoError;
  const HeldLock lock = std::move(*it);
  held.erase(it);
  int code = InjectedFileFault(dos_name);
  // Its links as they are now, unless it is too young to have been broken
  // (a node of another build may break a lock without asking for its
  // mark); a network file system compares the name's file with the one
  // taken.
  host_io::FileStatus own = lock.own;
  const bool young = lock.kind == FileSystemKind::kLocal && StillYoung(lock.created_before);
  const bool looked =
      young || IsNetworkFileSystem(lock.kind) || host_io::LookAtOpen(lock.fd.Get(), own);
  // Unlinked before the descriptor closes: until the name is gone the mark
  // shows that this node still holds it.
  if (code == 0 && looked && StillNamed(lock.at, own, lock.kind) && Unlink(lock.at) != 0 &&
      errno != ENOENT) {
    code = DosErrorFromErrno(errno);
  }
  return code;
}

BreakResult BreakOnHost(std::string_view dos_name, const LockProbe& probed,
                        const std::string& token, int* error) {
  auto failed = [error](int code) {
    *error = code;
    return BreakResult::kFailed;
  };
  if (int code = InjectedFileFault(dos_name)) return failed(code);
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return failed(at.error);
  const bool tokened = KindOfHostFile(at.host) == FileSystemKind::kNetworkNoLocks;
  UniqueHandle fd = OpenForBreak(at, O_RDONLY);
  if (!fd.Valid()) {
    if (errno == ENOENT) return BreakResult::kChanged;
    return failed(errno == ELOOP ? kAccessDenied : DosErrorFromErrno(errno));
  }
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(fd.Get(), st) || st.kind != host_io::FileKind::kRegular) {
    return failed(kAccessDenied);
  }
  if (!tokened && (st.device != probed.device || st.number != probed.inode)) {
    return BreakResult::kChanged;
  }
  int marked = ::flock(Fd(fd), LOCK_EX | LOCK_NB);
  if (marked != 0 && errno == EBADF) {
    // NFS turns an exclusive flock into a write lock, which wants a
    // descriptor open for writing.
    UniqueHandle writable = OpenForBreak(at, O_RDWR);
    if (!writable.Valid()) return errno == ENOENT ? BreakResult::kChanged : failed(kAccessDenied);
    fd = std::move(writable);
    marked = ::flock(Fd(fd), LOCK_EX | LOCK_NB);
  }
  if (marked != 0 && errno == EWOULDBLOCK) return BreakResult::kHolderAlive;
  // Under the exclusive mark nobody else breaks this file and no holder
  // marks it: if the name still names it, it may go.
  BreakResult result = BreakResult::kBroken;
  if (!NamesFile(at, st) || (tokened && ReadToken(Fd(fd)) != token)) {
    result = BreakResult::kChanged;
  } else if (Unlink(at) != 0) {
    result = errno == ENOENT ? BreakResult::kChanged : failed(DosErrorFromErrno(errno));
  }
  return result;
}

}  // namespace platform::lock_host

namespace platform {

using lock_host::OpenForBreak;
using lock_host::ReadToken;

bool LockMarkedByHolder(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0 || KindOfHostFile(at.host) == FileSystemKind::kNetworkNoLocks) return false;
  const UniqueHandle fd = OpenForBreak(at, O_RDONLY);
  if (!fd.Valid()) return false;
  struct stat st {};
  // The exclusive look is refused while a holder's shared mark stands; a
  // taker that marks its lock at this very moment takes it anew, as it
  // does when a breaker looks.
  return ::fstat(Fd(fd), &st) == 0 && S_ISREG(st.st_mode) &&
         ::flock(Fd(fd), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::string ReadLockToken(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return {};
  const UniqueHandle fd = OpenForBreak(at, O_RDONLY);
  if (!fd.Valid()) return {};
  struct stat st {};
  if (::fstat(Fd(fd), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return ReadToken(Fd(fd));
}

}  // namespace platform
