// The run guard on Windows: the holder keeps an exclusive byte-range lock
// (LockFileEx) on the guard file's open handle for its whole run; the
// system drops it when the holder's handle closes, also when the process
// dies. The lock lies far past the file's end, so the process id written
// at its start stays readable to a look.
#include "platform/files/run_guard.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/files/descriptor_windows.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/fault_injection.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {
namespace {

UniqueHandle g_fd;  // the guard file while this copy holds it
Located g_at;       // and where it lies

// The byte the holder's lock covers: far past any content.
constexpr DWORD kLockOffsetHigh = 0x40000000;

bool NamesFile(const Located& at, Handle file) {
  host_io::FileStatus named, open;
  return host_io::LookAt(at, named) && host_io::LookAtOpen(file, open) &&
         host_io::SameFile(named, open) && open.links > 0;
}

bool LockGuard(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return ::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void UnlockGuard(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

// Another process's look takes the lock shared for a moment; a copy that
// meets such a look tries again for this long before it counts the guard
// as held by a running copy.
constexpr int kBusyLooks = 20;
constexpr DWORD kBusyLookStepMs = 10;

bool TakeExclusive(HANDLE file) {
  for (int look = 0; look < kBusyLooks; ++look) {
    if (LockGuard(file, LOCKFILE_EXCLUSIVE_LOCK)) return true;
    if (::GetLastError() != ERROR_LOCK_VIOLATION) return true;  // the file alone guards
    ::Sleep(kBusyLookStepMs);
  }
  return false;
}

// The holder's mark that the guard is made: its process id, flushed, so
// that a look from another machine sees it.
void MarkHeld(HANDLE file) {
  const std::string text = std::to_string(::GetCurrentProcessId()) + "\r\n";
  DWORD written = 0;
  OVERLAPPED at{};
  if (::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, &at) &&
      written == text.size()) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(text.size());
    if (::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file)) {
      ::FlushFileBuffers(file);
    }
  }
}

constexpr DWORD kGuardAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

}  // namespace

RunGuard HoldRunGuard(std::string_view dos_name, int* error) {
  constexpr int kAttempts = 20;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    Located at = LocateForCreate(dos_name);
    if (at.error != 0) {
      *error = at.error;
      return RunGuard::kFailed;
    }
    UniqueHandle fd = OpenHostName(at.host, kGuardAccess, OPEN_ALWAYS);
    if (!fd.Valid()) {
      *error = DosErrorFromErrno(errno);
      return RunGuard::kFailed;
    }
    const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    host_io::FileStatus st;
    if (!host_io::LookAtOpen(fd.Get(), st) || st.kind != host_io::FileKind::kRegular) {
      *error = kAccessDenied;
      return RunGuard::kFailed;
    }
    if (!TakeExclusive(Win(fd))) return RunGuard::kInUse;
    if (NamesFile(at, fd.Get())) {
      host_io::FileStatus held;
      const bool left = !created && host_io::LookAtOpen(fd.Get(), held) && held.size > 0;
      MarkHeld(Win(fd));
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
  const UniqueHandle fd = OpenHostName(at.host, GENERIC_READ, OPEN_EXISTING);
  if (!fd.Valid()) return errno == ENOENT ? GuardHolder::kNone : GuardHolder::kUnknown;
  host_io::FileStatus looked, own;
  if (!host_io::LookAtOpen(fd.Get(), looked) || looked.kind != host_io::FileKind::kRegular) {
    return GuardHolder::kUnknown;
  }
  // This copy's own guard is not locked a second time.
  if (g_fd.Valid() && host_io::LookAtOpen(g_fd.Get(), own) && host_io::SameFile(looked, own)) {
    return GuardHolder::kAlive;
  }
  if (!LockGuard(Win(fd), 0)) {
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? GuardHolder::kAlive : GuardHolder::kUnknown;
  }
  UnlockGuard(Win(fd));
  if (!NamesFile(at, fd.Get())) return GuardHolder::kNone;
  return looked.size > 0 ? GuardHolder::kDead : GuardHolder::kUnknown;
}

long RunGuardHolderId(std::string_view dos_name) {
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) return 0;
  const UniqueHandle fd = OpenHostName(at.host, GENERIC_READ, OPEN_EXISTING);
  host_io::FileStatus st;
  if (!fd.Valid() || !host_io::LookAtOpen(fd.Get(), st) || st.kind != host_io::FileKind::kRegular) {
    return 0;
  }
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
  // Deleted through the held handle: exactly the file this copy guards.
  if (NamesFile(g_at, g_fd.Get())) static_cast<void>(DeleteOpenFile(g_fd.Get()));
  g_fd.Reset();
  g_at = Located{};
}

}  // namespace platform
