// Host signals in PC terms. SIGHUP and SIGTERM mean the caller is gone: the
// next carrier check reports no carrier. SIGPIPE is ignored. SIGINT is the
// break key (as Ctrl-C at the local keyboard).
#pragma once

namespace platform {

// Installs the handlers and the wake-up pipe; a second call does nothing.
void InstallSignalHandlers();
bool HangupReceived();
// The descriptor that becomes readable when a hang-up or break signal
// arrives, so that an idle wait wakes for it (-1 before installation).
int SignalWakeDescriptor();
// True once for each SIGINT received (the break key), then false until the
// next one.
bool TakeBreakSignal();
// Empties the wake-up pipe, so a wait does not wake again for signals
// already seen. HangupReceived and TakeBreakSignal do this themselves.
void DrainSignalWake();

}  // namespace platform
