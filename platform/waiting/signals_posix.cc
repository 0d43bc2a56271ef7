// Signal handlers that only note what arrived and wake the waits through a
// self-pipe; everything else happens in the program's own loop, where the
// carrier check, the key read and the service's loop ask for the notes.
// A self-pipe rather than a signalfd: a signalfd needs the signals blocked
// in every thread, a blocked mask is inherited across fork and exec, and a
// blocked SIGTERM would no longer end the service's blocking calls.
#include "platform/waiting/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <span>

#include "platform/files/descriptor_posix.h"

namespace platform {
namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_breaks_received = 0;  // written by the handler only
sig_atomic_t g_breaks_taken = 0;              // written by the program only
volatile sig_atomic_t g_wake_written = 0;
volatile sig_atomic_t g_wake_write = -1;
int g_wake_read = -1;

void Wake() {
  const int saved = errno;
  if (g_wake_write >= 0) {
    const char byte = 1;
    const ssize_t n = ::write(g_wake_write, &byte, 1);  // a full pipe is awake already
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

void OnStop(int) {
  g_stop = 1;
  Wake();
}

bool OpenWakePipe(int* read_end, int* write_end) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  *read_end = fds[0];
  *write_end = fds[1];
  return true;
}

// A forked child gets a pipe of its own: on the shared one its signals would
// wake the parent, and its drains would take the parent's wake-ups. Signals
// are held off while the ends change hands (the mask is the same after).
void RenewWakePipeInChild() {
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  const int old_read = g_wake_read;
  const int old_write = g_wake_write;
  int read_end = -1, write_end = -1;
  if (!OpenWakePipe(&read_end, &write_end)) read_end = write_end = -1;
  g_wake_read = read_end;
  g_wake_write = write_end;
  g_wake_written = 0;
  ::close(old_read);
  ::close(old_write);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EnsureWakePipe() {
  if (g_wake_read >= 0) return;
  int read_end = -1, write_end = -1;
  if (!OpenWakePipe(&read_end, &write_end)) return;
  g_wake_read = read_end;
  g_wake_write = write_end;
  static bool renewed_in_children = false;
  if (!renewed_in_children) {
    renewed_in_children = ::pthread_atfork(nullptr, nullptr, RenewWakePipeInChild) == 0;
  }
}

// What a signal means to the program; no handler: ignored.
struct Meaning {
  int signal_number;
  void (*handler)(int);
  int flags;
};

// A door restarts what a signal interrupts: its waits look at the notes.
constexpr Meaning kDoorSignals[] = {
    {SIGHUP, OnHangup, SA_RESTART},
    {SIGTERM, OnHangup, SA_RESTART},
    {SIGINT, OnBreak, SA_RESTART},
    {SIGPIPE, nullptr, 0},
};

// A service's stop interrupts a blocking call (a connect) instead.
constexpr Meaning kServiceSignals[] = {
    {SIGTERM, OnStop, 0},
    {SIGINT, OnStop, 0},
    {SIGPIPE, nullptr, 0},
};

void Install(std::span<const Meaning> meanings) {
  EnsureWakePipe();
  for (const Meaning& meaning : meanings) {
    struct sigaction action {};
    action.sa_handler = meaning.handler != nullptr ? meaning.handler : SIG_IGN;
    sigemptyset(&action.sa_mask);
    action.sa_flags = meaning.flags;
    ::sigaction(meaning.signal_number, &action, nullptr);
  }
}

}  // namespace

void InstallSignalHandlers() { Install(kDoorSignals); }

void InstallStopSignals() { Install(kServiceSignals); }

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

bool TakeBreakSignal() {
  DrainSignalWake();
  if (g_breaks_taken == g_breaks_received) return false;
  ++g_breaks_taken;
  return true;
}

bool StopRequested() { return g_stop != 0; }

Handle SignalWakeHandle() { return FdHandle(g_wake_read); }

}  // namespace platform
