// Lock files: the rules every system shares, the probe, and the public
// calls over each system's own steps, which note the file a failure names
// (NoteFailedFile) for the caller that records the code as the pending I/O
// result.
#include "platform/files/lock_files_host.h"

#include <cerrno>
#include <cstdio>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_io.h"
#include "platform/files/io_result.h"
#include "platform/files/lock_files.h"

namespace platform {
namespace lock_host {

std::vector<HeldLock>& Held() {
  static std::vector<HeldLock> held;
  return held;
}

bool NamesFile(const Located& at, const host_io::FileStatus& file) {
  host_io::FileStatus now;
  return host_io::LookAt(at, now) && host_io::SameFile(now, file);
}

// Locally a file keeps a link for as long as no breaker removed it (no node
// renames or links a lock), which its status tells. A network file system
// keeps a removed file that is still open under another name, so there the
// name is looked at.
bool StillNamed(const Located& at, const host_io::FileStatus& own, FileSystemKind kind) {
  return IsNetworkFileSystem(kind) ? NamesFile(at, own) : own.links > 0;
}

// A breaker clears a lock only after it has seen the same file at the name
// through nine waits of 10 ms (about 90 ms at the least). A local lock
// younger than this since its create cannot have been broken, so it needs
// no look to prove that it is still the one named: neither after its mark
// nor at its release (most locks are held for well under a millisecond).
constexpr auto kUnbreakableFor = std::chrono::milliseconds(40);

bool StillYoung(std::chrono::steady_clock::time_point created_before) {
  return std::chrono::steady_clock::now() - created_before < kUnbreakableFor;
}

int TakenBy(const Located& at) {
  host_io::FileStatus st;
  if (!host_io::LookAt(at, st)) return kFileExists;  // released meanwhile: try again
  return st.kind == host_io::FileKind::kRegular ? kFileExists : kAccessDenied;
}

std::string TokenText(long process, std::uint64_t random) {
  char text[48];
  std::snprintf(text, sizeof text, "%ld-%016llx", process, static_cast<unsigned long long>(random));
  return text;
}

}  // namespace lock_host

namespace {

LockProbe ProbeOnHost(std::string_view dos_name) {
  LockProbe probe;
  const Located at = LocateAsSpelled(dos_name);
  if (at.error != 0) {
    probe.error = at.error;
    return probe;
  }
  host_io::FileStatus st;
  if (!host_io::LookAt(at, st)) {
    if (errno != ENOENT) probe.error = DosErrorFromErrno(errno);
    return probe;
  }
  probe.kind =
      st.kind == host_io::FileKind::kRegular ? LockProbe::Kind::kLock : LockProbe::Kind::kNotALock;
  probe.device = st.device;
  probe.inode = st.number;
  return probe;
}

}  // namespace

LockProbe ProbeLockFile(std::string_view dos_name) {
  const LockProbe probe = ProbeOnHost(dos_name);
  NoteFailedFile(dos_name, probe.error);
  return probe;
}

int TakeLockFile(std::string_view dos_name) {
  return NoteFailedFile(dos_name, lock_host::TakeOnHost(dos_name));
}

int ReleaseLockFile(std::string_view dos_name) {
  return NoteFailedFile(dos_name, lock_host::ReleaseOnHost(dos_name));
}

void ReleaseHeldLockFiles() {
  std::vector<lock_host::HeldLock>& held = lock_host::Held();
  while (!held.empty()) lock_host::ReleaseOnHost(std::string(held.back().dos_name));
}

BreakResult BreakStaleLock(std::string_view dos_name, const LockProbe& probed,
                           const std::string& token, int* error) {
  const BreakResult result = lock_host::BreakOnHost(dos_name, probed, token, error);
  if (result == BreakResult::kFailed) NoteFailedFile(dos_name, *error);
  return result;
}

FileSystemKind LockFileSystemKind(std::string_view dos_name) {
  const HostPath path = ResolveAsSpelled(dos_name);
  if (path.error != 0) return FileSystemKind::kLocal;
  return KindOfHostFile(path.host);
}

}  // namespace platform
