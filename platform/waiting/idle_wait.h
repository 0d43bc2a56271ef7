// The one primitive every wait of the program is built on: block, without
// spinning, until a local key, a byte on an open COM port, a hang-up, a ring
// of a watched file's doorbell, or the time-out, whichever comes first. The
// local screen is drawn before blocking.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files/handle.h"

namespace platform {

void IdleWait(int timeout_ms);

// A wait for the local keyboard alone (and the hang-up and break signals):
// what ReadKey blocks in, so that a COM port with unread bytes cannot keep
// a local key wait from sleeping. The local screen is drawn first.
void KeyWait(int timeout_ms);

// The wait of a released time slice: an IdleWait of a few milliseconds.
constexpr int kTimeSliceMs = 10;

// Bumped by every IdleWait. Queries that found nothing (a key, a byte, a
// lost carrier) may answer from a cache for up to 1 ms while the generation
// is unchanged, so that a polling loop between two idle waits costs almost
// nothing; any wait invalidates such caches.
unsigned IdleGeneration();

// A "nothing there" answer of a query (no byte to read, the carrier still
// present) that stands for up to 1 ms while no idle wait runs, so that the
// door's polling loops between waits cost no system calls.
class QuietMemo {
 public:
  bool Holds() const;
  void Note();  // the query just found nothing
  void Forget() { noted_ = false; }

 private:
  bool noted_ = false;
  unsigned generation_ = 0;
  std::int64_t at_us_ = 0;
};

// True when the last wait ended no more than 1 ms ago, no wait has begun
// since, and its last look at the handle (one it watched) found nothing
// there: no byte, no hang-up. A query of it may then answer "nothing" without a
// system call of its own, so that the checks after an idle wait that timed
// out cost nothing.
bool QuietAtWaitEnd(Handle watched);

// Watches one file (DOS path; it need not exist yet): a node on this machine
// that has written to it rings its doorbell, which ends an IdleWait. Nothing
// else in the directory wakes the wait. Writers that ring no bell (another
// build, another machine) are found by a check for the file's presence:
// where the bell works on a local file system, at the end of a wait at most
// once a second, so an idle process wakes for nothing more; on a network
// file system, or where the bell cannot be had, the wait wakes for the check
// every few milliseconds (network) or a quarter of a second (local).
void WatchFile(std::string_view dos_path);

// True once after a watched file may have changed (its bell rang, or the
// check found it present), then false until the next such wait. While the
// news is not taken, further rings and checks do not end a wait.
bool TakeWatchedFileChange();

// Waits up to timeout_ms, ending early when the file (DOS path) is deleted
// or moved away. True when it is gone, false when the time ran out. The lock
// wait uses it: its steps keep their length while a lock stays, and a lock
// released during a step is taken at once instead of at the step's end.
// One watch on the file itself, kept from step to step: other files of the
// directory send it nothing.
[[nodiscard]] bool WaitForFileGone(std::string_view dos_path, int timeout_ms);

// Registers an extra handle whose readability ends an IdleWait (used by
// the COM ports); unregister before closing it.
void AddWakeHandle(Handle watched);
void RemoveWakeHandle(Handle watched);
// While muted, a registered handle's bytes no longer end an IdleWait
// (its hang-up still does): a link that takes no more input for a while
// leaves them waiting without waking the node for them.
void MuteWakeHandle(Handle watched, bool muted);

}  // namespace platform
