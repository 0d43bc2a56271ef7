// What the shared idle wait (idle_wait.cc) takes from the host system: one
// blocking look at a set of handles, the presence check of a watched file,
// and the lock wait for a file to go (WaitForFileGone, in idle_wait.h).
// Each system's idle_wait_<system>.cc defines them.
#pragma once

#include <span>

#include "platform/files/dos_path.h"
#include "platform/files/handle.h"

namespace platform::host_wait {

struct Watch {
  Handle handle;
  bool bytes = true;   // its bytes (its signal) wake the wait; else only its end does
  bool ready = false;  // set by Block
};

enum class Blocked {
  kReady,        // one or more watches are ready (or the time ran out: none is)
  kInterrupted,  // a signal came: nothing is known of the watches
  kFailed,       // the wait cannot be had: the caller gives up
};

// Blocks up to timeout_ms (0: a look without blocking) until a watch is
// ready, and marks every watch that is.
Blocked Block(std::span<Watch> watches, int timeout_ms);

// True when the located name is there (the presence check of a watched file).
bool Present(const Located& at);

}  // namespace platform::host_wait
