// Host signals in PC terms. SIGHUP and SIGTERM mean the caller is gone: the
// next carrier check reports no carrier. SIGPIPE is ignored. SIGINT is the
// break key (as Ctrl-C at the local keyboard).
#pragma once

namespace platform {

void InstallSignalHandlers();
bool HangupReceived();
// The descriptor that becomes readable when a hang-up or break signal
// arrives, so that an idle wait wakes for it (-1 before installation).
int SignalWakeDescriptor();

}  // namespace platform
