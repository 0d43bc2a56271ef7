// Lock files: the wait for a lock, its stale rule and the release. Every node
// runs the same steps, so the names, the 10 ms step and the nine waits before
// a lock counts as stale are the protocol between nodes. The lock is created
// create-new, so of two nodes that both found it absent only one takes it;
// the other goes back to waiting.
#include "bar/lock_file.h"

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/idle_wait.h"

namespace qb {
namespace {

constexpr int kWaitStepMs = 10;
// The counter starts at 1 and counts each wait, so it reaches this value
// after the ninth wait (about 90 ms).
constexpr int kStaleCount = 10;

// Removes a lock file. A lock that another node removed between the test and
// the delete is what the caller wanted, not a failure: only a delete that
// fails for another reason stays pending.
void DeleteLock(const std::string& lock) {
  const bool was_pending = platform::PendingIoResult() != 0;
  DeleteIfExists(lock);
  if (!was_pending && platform::PendingIoResult() == platform::kFileNotFound) {
    platform::IoResult();
  }
}

// Waits while the lock is present; clears it once as stale after nine waits
// unless this call has done so already. A step ends early when the lock is
// released during it (the waiter then takes it at once); only steps that ran
// their full 10 ms count towards the stale rule, so a lock that other nodes
// keep releasing and taking again is never mistaken for a stale one.
void WaitForRelease(const std::string& lock, bool& stale_cleared) {
  if (!FileExists(lock)) return;
  int counter = 1;
  do {
    if (platform::WaitForFileGone(lock, kWaitStepMs)) continue;
    ++counter;
    if (counter == kStaleCount && !stale_cleared) {
      stale_cleared = true;
      DeleteLock(lock);
    }
  } while (FileExists(lock));
}

}  // namespace

std::string LockName(std::string_view name) {
  std::string lock(name);
  if (!lock.empty()) lock.back() = 'X';
  return lock;
}

void LockFile(std::string_view name) {
  const std::string lock = LockName(name);
  bool stale_cleared = false;
  for (;;) {
    WaitForRelease(lock, stale_cleared);
    const int result = platform::CreateNewFile(lock);
    if (result == platform::kNoError) return;
    if (result != platform::kFileExists) {
      platform::SetIoResult(result);
      return;
    }
    // The name is taken. By another node's lock: wait again. By a directory:
    // no lock can ever be made there, as a DOS create would have been refused.
    platform::DirEntry entry;
    if (platform::FindEntry(lock, &entry) && entry.directory) {
      platform::SetIoResult(platform::kAccessDenied);
      return;
    }
  }
}

void UnlockFile(std::string_view name) { DeleteLock(LockName(name)); }

}  // namespace qb
