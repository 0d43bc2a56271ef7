// Signal handlers that only note what arrived and wake the idle wait through
// a self-pipe; everything else happens in the program's own loop, where the
// carrier check and the key read ask for the notes.
#include "platform/waiting/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_breaks_received = 0;  // written by the handler only
sig_atomic_t g_breaks_taken = 0;              // written by the program only
volatile sig_atomic_t g_wake_written = 0;
int g_wake_read = -1;
int g_wake_write = -1;

void Wake() {
  int saved = errno;
  if (g_wake_write >= 0) {
    char byte = 1;
    ssize_t n = ::write(g_wake_write, &byte, 1);  // a full pipe is awake already
    (void)n;
  }
  g_wake_written = 1;
  errno = saved;
}

void OnHangup(int) {
  g_hangup = 1;
  Wake();
}

void OnBreak(int) {
  g_breaks_received = g_breaks_received + 1;
  Wake();
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  if (g_wake_read >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wake_read = fds[0];
    g_wake_write = fds[1];
  }
  Handle(SIGHUP, OnHangup);
  Handle(SIGTERM, OnHangup);
  Handle(SIGINT, OnBreak);
  Handle(SIGPIPE, SIG_IGN);
}

void DrainSignalWake() {
  if (!g_wake_written || g_wake_read < 0) return;
  g_wake_written = 0;
  char bytes[64];
  while (::read(g_wake_read, bytes, sizeof bytes) > 0) {
  }
}

bool HangupReceived() {
  DrainSignalWake();
  return g_hangup != 0;
}

int SignalWakeDescriptor() { return g_wake_read; }

bool TakeBreakSignal() {
  DrainSignalWake();
  if (g_breaks_taken == g_breaks_received) return false;
  ++g_breaks_taken;
  return true;
}

}  // namespace platform
