// Lock files: the wait for a lock, its stale rule and the release. Every node
// runs the same steps, so the names, the 10 ms step and the nine waits before
// a lock counts as stale are the protocol between nodes. A lock is created
// create-new, so of two nodes that both found it absent only one takes it;
// the other goes back to waiting. The taker marks its lock as held (see
// platform/files/lock_files.h), and the stale rule clears only a lock without a
// live holder: a holder that is merely slow keeps its lock.
#include "chatfiles/lock_file.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/files/dos_error.h"
#include "platform/files/io_result.h"
#include "platform/files/lock_files.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/idle_wait.h"

namespace qb {
namespace {

constexpr int kWaitStepMs = 10;
// The counter starts at 1 and counts each wait, so it reaches this value
// after the ninth wait (about 90 ms).
constexpr int kStaleCount = 10;
// Where other machines' advisory locks cannot be seen, a lock counts as stale
// only once the same take of it has stood this long by this node's clock.
constexpr std::int64_t kUnsharedStaleMs = 5000;
// A name that create-new calls taken while nothing stands there, again and
// again, is two machines' views of the directory disagreeing for a moment;
// for longer than this it is a name that never becomes a lock.
constexpr std::int64_t kFlappingLimitMs = 5000;

using platform::LockProbe;

LockWaitCheck g_wait_check = nullptr;

// The lock a waiter counts: the same file at the name since the count began.
struct Standing {
  LockProbe probe;
  int counter = 0;
  std::string token;
  std::int64_t since = 0;
};

bool Stale(const Standing& standing, platform::FileSystemKind kind) {
  if (kind == platform::FileSystemKind::kNetworkNoLocks) {
    return platform::MonotonicMs() - standing.since >= kUnsharedStaleMs;
  }
  return standing.counter >= kStaleCount;
}

// What ends a wait for a lock that is neither its release nor a failure: a
// holder found alive by the stale rule, when the waiter asked to go on
// without the lock then.
constexpr int kHolderFoundAlive = -1;
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// Waits while a lock stands at the name, clearing it once it is stale.
// Returns 0 when the name is free to take, kHolderFoundAlive (only with a
// patience: once it has passed and a live holder's mark stands, when the
// stale rule finds the holder alive, or when the wait check gives the wait
// up), else the DOS code that ends the wait;
// saw_lock tells whether a lock stood there at all.
int WaitForRelease(const std::string& lock, platform::FileSystemKind kind, std::int64_t deadline_ms,
                   std::int64_t patient_until_ms, bool& saw_lock) {
  Standing standing;
  saw_lock = false;
  const bool stop_at_live_holder = patient_until_ms != kNoLimit;
  for (;;) {
    if (!RunLockWaitCheck())
      return stop_at_live_holder ? kHolderFoundAlive : platform::kAccessDenied;
    const std::int64_t now = platform::MonotonicMs();
    if (now >= deadline_ms) return platform::kAccessDenied;
    if (now >= patient_until_ms && platform::LockMarkedByHolder(lock)) return kHolderFoundAlive;
    const LockProbe probe = platform::ProbeLockFile(lock);
    if (probe.error != 0) return probe.error;
    if (probe.kind == LockProbe::Kind::kAbsent) return 0;
    if (probe.kind == LockProbe::Kind::kNotALock) return platform::kAccessDenied;
    saw_lock = true;
    if (!(probe == standing.probe)) {
      const bool unshared = kind == platform::FileSystemKind::kNetworkNoLocks;
      standing = {probe, 1, unshared ? platform::ReadLockToken(lock) : std::string(),
                  platform::MonotonicMs()};
    } else if (Stale(standing, kind)) {
      int error = 0;
      switch (platform::BreakStaleLock(lock, standing.probe, standing.token, &error)) {
        case platform::BreakResult::kBroken:
        case platform::BreakResult::kChanged:
          return 0;
        case platform::BreakResult::kHolderAlive:
          if (stop_at_live_holder) return kHolderFoundAlive;
          // Slow, not gone: counted again from the start.
          standing.counter = 1;
          standing.since = platform::MonotonicMs();
          break;
        case platform::BreakResult::kFailed:
          return error;
      }
    }
    // A step that ends early (the lock was released during it) does not
    // count: a lock busy passing between other nodes is not stale.
    if (platform::WaitForFileGone(lock, kWaitStepMs)) continue;
    ++standing.counter;
  }
}

LockTry Fail(int code) {
  platform::SetIoResult(code);
  return LockTry::kFailed;
}

}  // namespace

std::string LockName(std::string_view name) {
  std::string lock(name);
  if (!lock.empty()) lock.back() = 'X';
  return lock;
}

namespace {

LockTry TakeLock(std::string_view name, std::int64_t deadline_ms, std::int64_t patient_until_ms) {
  const std::string lock = LockName(name);
  // Asked only once the lock is found taken: an uncontended take needs no
  // look at the file system.
  std::optional<platform::FileSystemKind> kind;
  std::int64_t flapping_since = -1;
  for (;;) {
    const int taken = platform::TakeLockFile(lock);
    if (taken == platform::kNoError) return LockTry::kTaken;
    if (taken != platform::kFileExists) return Fail(taken);
    if (!kind) kind = platform::LockFileSystemKind(lock);
    bool saw_lock = false;
    const int waited = WaitForRelease(lock, *kind, deadline_ms, patient_until_ms, saw_lock);
    if (waited == kHolderFoundAlive) return LockTry::kHeld;
    if (waited != 0) return Fail(waited);
    if (saw_lock) {
      flapping_since = -1;
      continue;
    }
    // Taken, yet nothing there: released in between (try again at once), or
    // the views of two machines differ (try again after a step, for a while).
    const std::int64_t now = platform::MonotonicMs();
    if (flapping_since < 0) {
      flapping_since = now;
    } else if (now - flapping_since >= kFlappingLimitMs || now >= deadline_ms) {
      return Fail(platform::kAccessDenied);
    } else {
      platform::Delay(kWaitStepMs);
    }
  }
}

}  // namespace

bool LockFile(std::string_view name) { return LockFileBefore(name, kNoLimit); }

bool LockFileBefore(std::string_view name, std::int64_t deadline_ms) {
  return TakeLock(name, deadline_ms, kNoLimit) == LockTry::kTaken;
}

LockTry LockFileUnlessHeld(std::string_view name, int patience_ms) {
  if (patience_ms < 0) {
    const int taken = platform::TakeLockFile(LockName(name));
    if (taken == platform::kNoError) return LockTry::kTaken;
    if (taken == platform::kFileExists) return LockTry::kHeld;
    return Fail(taken);
  }
  return TakeLock(name, kNoLimit, platform::MonotonicMs() + patience_ms);
}

void SetLockWaitCheck(LockWaitCheck check) { g_wait_check = check; }

bool RunLockWaitCheck() { return g_wait_check == nullptr || g_wait_check(); }

void UnlockFile(std::string_view name) {
  if (const int code = platform::ReleaseLockFile(LockName(name))) platform::SetIoResult(code);
}

}  // namespace qb
