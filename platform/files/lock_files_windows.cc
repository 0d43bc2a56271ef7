// Lock files on Windows, marked by their holder's byte-range lock: the
// holder keeps a shared LockFileEx lock on the handle it created the file
// with; a breaker's exclusive try fails while it stands. The system drops
// it when the holder's handle closes or its process dies, and a file
// server keeps it for every client of a share. The range lies far past the
// file's end, so that it keeps nobody from the file's bytes. A lock is
// deleted through a handle of the very file, with POSIX semantics where the
// system offers them, so that its name is free at once.
#define _CRT_RAND_S
#include "platform/files/lock_files.h"

#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/files/descriptor_windows.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/host_io.h"
#include "platform/files/lock_files_host.h"
#include "platform/files/unique_handle.h"
#include "platform/process/exit_chain.h"

namespace platform::lock_host {
namespace {

constexpr DWORD kMarkOffsetHigh = 0x40000000;

bool Mark(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = kMarkOffsetHigh;
  return ::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void Unmark(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kMarkOffsetHigh;
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

std::string NewToken() {
  std::uint64_t random = 0;
  unsigned int half = 0;
  if (rand_s(&half) == 0) random = half;
  if (rand_s(&half) == 0) random = (random << 32) | half;
  if (random == 0)
    random = ::GetTickCount64() ^ (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32);
  return TokenText(static_cast<long>(::GetCurrentProcessId()), random);
}

std::string ReadToken(HANDLE file) {
  char text[64];
  OVERLAPPED from{};
  DWORD got = 0;
  if (!::ReadFile(file, text, sizeof text, &got, &from)) return {};
  return std::string(text, got);
}

UniqueHandle OpenLock(const Located& at, DWORD access) {
  return OpenHostName(at.host, access, OPEN_EXISTING);
}

}  // namespace

int TakeOnHost(std::string_view dos_name) {
  if (int code = InjectedFileFault(dos_name)) return code;
  Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return at.error;
  const FileSystemKind kind = KindOfHostFile(at.host);
  const bool tokened = kind == FileSystemKind::kNetworkNoLocks;
  const auto created_before = std::chrono::steady_clock::now();
  // Read access is what a shared lock needs; the delete access lets the
  // holder delete exactly its own file.
  const DWORD access = GENERIC_READ | DELETE | (tokened ? GENERIC_WRITE : 0);
  UniqueHandle fd = OpenHostName(at.host, access, CREATE_NEW);
  if (!fd.Valid()) {
    const int error = errno;
    if (host_io::CreateMayHaveMetAFile(at, error)) return TakenBy(at);
    return DosErrorFromErrno(error);
  }
  const bool refused = !Mark(Win(fd), 0) && ::GetLastError() == ERROR_LOCK_VIOLATION;
  const bool unbroken = !refused && kind == FileSystemKind::kLocal && StillYoung(created_before);
  host_io::FileStatus own;
  own.links = 1;
  if (!unbroken && !host_io::LookAtOpen(fd.Get(), own)) return DosErrorFromErrno(errno);
  if (refused) {
    if (NamesFile(at, own)) static_cast<void>(DeleteOpenFile(fd.Get()));
    return kFileExists;
  }
  if (!StillNamed(at, own, kind)) return kFileExists;
  if (tokened) {
    const std::string token = NewToken();
    if (!host_io::WriteAll(fd.Get(), token.data(), token.size())) {
      const int code = host_io::WriteErrorCode(errno);
      static_cast<void>(DeleteOpenFile(fd.Get()));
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
  // Deleted through the handle the mark is on: the file this node took,
  // whoever holds the name now. Until its name is gone the mark shows
  // that this node still holds it.
  host_io::FileStatus own = lock.own;
  const bool young = lock.kind == FileSystemKind::kLocal && StillYoung(lock.created_before);
  const bool looked = young || host_io::LookAtOpen(lock.fd.Get(), own);
  if (code == 0 && looked && own.links > 0 && !DeleteOpenFile(lock.fd.Get()) && errno != ENOENT) {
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
  UniqueHandle fd = OpenLock(at, GENERIC_READ | DELETE);
  if (!fd.Valid()) {
    if (errno == ENOENT) return BreakResult::kChanged;
    return failed(DosErrorFromErrno(errno));
  }
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(fd.Get(), st) || st.kind != host_io::FileKind::kRegular) {
    return failed(kAccessDenied);
  }
  if (!tokened && (st.device != probed.device || st.number != probed.inode)) {
    return BreakResult::kChanged;
  }
  if (!Mark(Win(fd), LOCKFILE_EXCLUSIVE_LOCK)) {
    if (::GetLastError() == ERROR_LOCK_VIOLATION) return BreakResult::kHolderAlive;
  }
  // Under the exclusive mark nobody else breaks this file and no holder
  // marks it; the delete goes through this handle, so it is this file that
  // goes.
  if (st.links == 0 || (tokened && ReadToken(Win(fd)) != token)) return BreakResult::kChanged;
  if (!DeleteOpenFile(fd.Get())) {
    return errno == ENOENT ? BreakResult::kChanged : failed(DosErrorFromErrno(errno));
  }
  return BreakResult::kBroken;
}

}  // namespace platform::lock_host

namespace platform {

bool LockMarkedByHolder(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0 || KindOfHostFile(at.host) == FileSystemKind::kNetworkNoLocks) return false;
  const UniqueHandle fd = lock_host::OpenLock(at, GENERIC_READ);
  if (!fd.Valid()) return false;
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(fd.Get(), st) || st.kind != host_io::FileKind::kRegular) return false;
  if (lock_host::Mark(Win(fd), LOCKFILE_EXCLUSIVE_LOCK)) {
    lock_host::Unmark(Win(fd));
    return false;
  }
  return ::GetLastError() == ERROR_LOCK_VIOLATION;
}

std::string ReadLockToken(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return {};
  const UniqueHandle fd = lock_host::OpenLock(at, GENERIC_READ);
  if (!fd.Valid()) return {};
  host_io::FileStatus st;
  if (!host_io::LookAtOpen(fd.Get(), st) || st.kind != host_io::FileKind::kRegular) return {};
  return lock_host::ReadToken(Win(fd));
}

}  // namespace platform
