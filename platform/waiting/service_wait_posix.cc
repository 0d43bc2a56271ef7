/*
 * Polls whichever of the signal pipe, broker socket and bell exist, once per call, and turns the
 * results into flags.
 */
#include "platform/waiting/service_wait.h"

#include <poll.h>

#include <array>

#include "platform/files/descriptor_posix.h"
#include "platform/waiting/signals.h"

namespace platform {

Woken WaitForEvents(Handle broker_socket, bool want_write, Handle bell_handle, int timeout_ms) {
  const int broker_fd = Fd(broker_socket);
  const int bell_fd = Fd(bell_handle);
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  // Slots shift with what is present: without a signal pipe, the broker is 0 and the bell 1.
  int broker = -1, bell = -1;
  const int signal_fd = Fd(SignalWakeHandle());
  if (signal_fd >= 0) fds[count++] = {signal_fd, POLLIN, 0};
  if (broker_fd >= 0) {
    broker = static_cast<int>(count);
    fds[count++] = {broker_fd, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
  }
  if (bell_fd >= 0) {
    bell = static_cast<int>(count);
    fds[count++] = {bell_fd, POLLIN, 0};
  }
  Woken woken;
  // A time-out and an interrupted poll look alike here; a signal's byte stays in the pipe and ends
  // the next call at once.
  if (poll(fds.data(), count, timeout_ms) <= 0) return woken;
  if (signal_fd >= 0 && (fds[0].revents & POLLIN)) DrainSignalWake();
  if (broker >= 0) {
    const short got = fds[static_cast<std::size_t>(broker)].revents;
    // poll reports hang-up and error unasked; counting them as readable keeps a dead socket from
    // going unreported.
    woken.brokerReadable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    woken.brokerWritable = (got & POLLOUT) != 0;
  }
  if (bell >= 0) woken.bell = (fds[static_cast<std::size_t>(bell)].revents & POLLIN) != 0;
  return woken;
}

}  // namespace platform
