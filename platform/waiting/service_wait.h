// The one wait of a program that runs as a service (the link between
// boards): it sleeps until its server's socket, a doorbell or a stop signal
// (platform/waiting/signals.h, InstallStopSignals) wants it, or until its
// next timer.
#pragma once

#include "platform/files/handle.h"

namespace platform {

struct Woken {
  bool brokerReadable = false;
  bool brokerWritable = false;
  bool bell = false;
};

// Waits up to timeout_ms for the broker's socket (no handle for none) to be
// readable, or writable when want_write, for the bell (no handle for none)
// to ring, or for a signal.
Woken WaitForEvents(Handle broker, bool want_write, Handle bell, int timeout_ms);

}  // namespace platform
