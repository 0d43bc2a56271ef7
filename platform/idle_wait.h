// The one primitive every wait of the program is built on: block, without
// spinning, until a local key, a byte on an open COM port, a hang-up, a change
// in a watched directory, or the time-out, whichever comes first. The local
// screen is drawn before blocking.
#pragma once

#include <string_view>

namespace platform {

void IdleWait(int timeout_ms);

// Adds a directory (DOS path) to the watched set: a file created, deleted or
// written in it ends an IdleWait (inotify where the host has it; a network
// file system sends no events, so callers keep a short time-out).
void WatchDirectory(std::string_view dos_directory);

// Registers an extra descriptor whose readability ends an IdleWait (used by
// the COM ports); unregister before closing it.
void AddWakeDescriptor(int fd);
void RemoveWakeDescriptor(int fd);

}  // namespace platform
