/*
 * A stop signal leaves two traces: a flag that StopRequested reads, and a byte in a nonblocking
 * pipe that WaitForEvents polls beside the caller's descriptors. The byte stays in the pipe, so a
 * signal landing just before poll still ends it. InstallStopSignals must run first to create that
 * pipe.
 */
#include "platform/waiting/service_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace platform {
namespace {

std::atomic<bool> g_stop{false};
int g_wake[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
  g_stop = true;
  const char byte = 1;
  if (g_wake[1] >= 0) (void)!write(g_wake[1], &byte, 1);
}

}  // namespace

void InstallStopSignals() {
  if (g_wake[0] >= 0) return;
  // Without a pipe the handlers still go in, and a stop sets only the flag.
  if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking connect ends for the stop
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return g_stop; }

Woken WaitForEvents(int broker_fd, bool want_write, int bell_fd, int timeout_ms) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  // Slots depend on which descriptors exist: with the pipe but no broker, the bell is at 1.
  int broker = -1, bell = -1;
  if (g_wake[0] >= 0) fds[count++] = {g_wake[0], POLLIN, 0};
  if (broker_fd >= 0) {
    broker = static_cast<int>(count);
    fds[count++] = {broker_fd, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
  }
  if (bell_fd >= 0) {
    bell = static_cast<int>(count);
    fds[count++] = {bell_fd, POLLIN, 0};
  }
  Woken woken;
  // Time-out, interruption and failure all return every field false.
  if (poll(fds.data(), count, timeout_ms) <= 0) return woken;
  if (g_wake[0] >= 0 && (fds[0].revents & POLLIN)) {
    char drain[16];
    // Emptied, or the next poll would return at once.
    while (read(g_wake[0], drain, sizeof drain) > 0) {
    }
  }
  if (broker >= 0) {
    const short got = fds[static_cast<std::size_t>(broker)].revents;
    // A hang-up or error counts as readable.
    woken.brokerReadable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
    woken.brokerWritable = (got & POLLOUT) != 0;
  }
  if (bell >= 0) woken.bell = (fds[static_cast<std::size_t>(bell)].revents & POLLIN) != 0;
  return woken;
}

}  // namespace platform
