// Host signals in PC terms, for both kinds of program, through one
// self-pipe: a handler only notes what arrived and writes a byte into it,
// and every wait watches its read end (IdleWait and KeyWait for a door, the
// service's WaitForEvents), so a signal ends a wait at once and is acted on
// in the program's own loop.
//
// A door: SIGHUP and SIGTERM mean the caller is gone (the next carrier check
// reports no carrier); SIGINT is the break key (as Ctrl-C at the local
// keyboard). A service: SIGTERM and SIGINT ask it to stop, and end a
// blocking call such as a connect. Both: SIGPIPE is ignored, so a peer that
// goes away ends no write with it.
//
// The signal mask is never changed, and the pipe is closed on exec and
// replaced in a forked child, so a program started from here inherits
// neither, and a child's signals wake only the child.
#pragma once

#include "platform/files/handle.h"

namespace platform {

// Installs a door's handlers; the pipe is made once, on the first call.
void InstallSignalHandlers();
// Installs a service's stop signals instead.
void InstallStopSignals();

bool HangupReceived();
// True once for each SIGINT received (the break key), then false until the
// next one.
bool TakeBreakSignal();
// True once a service has been asked to stop.
bool StopRequested();

// The handle that becomes readable when a signal arrives, so that a wait
// wakes for it (no handle before installation).
Handle SignalWakeHandle();
// Empties the wake-up pipe, so a wait does not wake again for signals
// already seen. HangupReceived and TakeBreakSignal do this themselves.
void DrainSignalWake();

}  // namespace platform
