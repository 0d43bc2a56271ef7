// The link's one wait and its stop signals: part of the link's seam to the
// host. The link sleeps until the broker's socket, its outbox's bell or a
// stop signal wants it, or until its next timer.
#pragma once

namespace barlink {

// SIGTERM and SIGINT ask the link to stop (it then disconnects cleanly);
// SIGPIPE is ignored, so a broker that goes away ends no write with it.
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

}  // namespace barlink
