// The one primitive every wait of the program is built on: block, without
// spinning, until a local key, a byte on an open COM port, a hang-up, a change
// in a watched directory, or the time-out, whichever comes first. The local
// screen is drawn before blocking.
#pragma once

#include <string_view>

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

// Adds a directory (DOS path) to the watched set: a file written and closed
// in it, or moved into it, ends an IdleWait (inotify where the host has it; a
// network file system sends no events, so callers keep a short time-out).
// Lock files (CreateNewFile) and reads do not count, so idle nodes polling
// their own files do not wake each other.
void WatchDirectory(std::string_view dos_directory);

// Watches one file (DOS path): only its own name, written and closed or
// moved in, ends an IdleWait; events about other files of its directory are
// read and the wait goes on. The file need not exist yet.
void WatchFile(std::string_view dos_path);

// Waits up to timeout_ms, ending early when the file (DOS path) is deleted
// or moved away. True when it is gone, false when the time ran out. The lock
// wait uses it: its steps keep their length while a lock stays, and a lock
// released during a step is taken at once instead of at the step's end.
bool WaitForFileGone(std::string_view dos_path, int timeout_ms);

// A step run at the start of every IdleWait, KeyWait and Delay, before the
// local screen is drawn (the door pushes its collected caller output there);
// nullptr for none.
void SetWaitPreparation(void (*step)());
void RunWaitPreparation();

// Registers an extra descriptor whose readability ends an IdleWait (used by
// the COM ports); unregister before closing it.
void AddWakeDescriptor(int fd);
void RemoveWakeDescriptor(int fd);

}  // namespace platform
