// The one wait of a program that runs as a service (the link between
// boards) and its stop signals: it sleeps until its server's socket, a
// doorbell or a stop signal wants it, or until its next timer.
#pragma once

namespace platform {

// SIGTERM and SIGINT ask the service to stop (it then ends cleanly);
// SIGPIPE is ignored, so a server that goes away ends no write with it.
void InstallStopSignals();
bool StopRequested();

struct Woken {
  bool brokerReadable = false;
  bool brokerWritable = false;
  bool bell = false;
};

// Waits up to timeout_ms for the broker's socket (-1 for none) to be
// readable, or writable when want_write, for the bell (-1 for none) to ring,
// or for a stop signal.
Woken WaitForEvents(int broker_fd, bool want_write, int bell_fd, int timeout_ms);

}  // namespace platform
