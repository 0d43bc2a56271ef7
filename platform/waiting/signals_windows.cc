// The console's control events in PC terms. A handler (which the system
// runs on a thread of its own) only notes what arrived and sets one
// manual-reset event, which every wait watches (IdleWait and KeyWait for a
// door, the service's WaitForEvents), so an event ends a wait at once and
// is acted on in the program's own loop.
//
// A door: Ctrl-C and Ctrl-Break are the break key (as SIGINT is on POSIX);
// the console closed, the user logged off and the system shut down mean
// the caller is gone (as SIGHUP and SIGTERM). A service: Ctrl-C,
// Ctrl-Break, the close and the shutdown ask it to stop; a log-off is
// another user's and is ignored. The system ends the process once the
// handler of a close, log-off or shutdown returns, so that handler waits
// (at most a few seconds, within the system's own grace) for the program
// to end through its exit chain.
#include "platform/waiting/signals.h"

#include <windows.h>

#include <atomic>

#include "platform/waiting/win32_handle.h"

namespace platform {
namespace {

std::atomic<bool> g_hangup{false};
std::atomic<bool> g_stop{false};
std::atomic<unsigned> g_breaks_received{0};
unsigned g_breaks_taken = 0;  // the program's own
std::atomic<bool> g_wake_set{false};
HANDLE g_wake = nullptr;
bool g_service = false;
bool g_installed = false;

// What an event means.
enum class Meaning { kIgnored, kBreak, kHangup, kStop };

Meaning DoorMeaning(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return Meaning::kBreak;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return Meaning::kHangup;
    default:
      return Meaning::kIgnored;
  }
}

Meaning ServiceMeaning(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return Meaning::kStop;
    default:
      return Meaning::kIgnored;
  }
}

// How long the handler of a close, log-off or shutdown holds the process
// for its exit chain: less than the five seconds the system grants.
constexpr DWORD kEndGraceMs = 4000;

BOOL WINAPI OnControl(DWORD event) {
  const Meaning meaning = g_service ? ServiceMeaning(event) : DoorMeaning(event);
  switch (meaning) {
    case Meaning::kIgnored:
      return FALSE;  // the next handler (the system's) decides
    case Meaning::kBreak:
      g_breaks_received.fetch_add(1);
      break;
    case Meaning::kHangup:
      g_hangup = true;
      break;
    case Meaning::kStop:
      g_stop = true;
      break;
  }
  g_wake_set = true;
  if (g_wake != nullptr) ::SetEvent(g_wake);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(kEndGraceMs);  // the exit chain ends the process meanwhile
  }
  return TRUE;
}

void Install(bool service) {
  if (g_wake == nullptr) {
    // Not inherited: a program started from here has no end of it.
    g_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  g_service = service;
  if (!g_installed) g_installed = ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

}  // namespace

void InstallSignalHandlers() { Install(false); }

void InstallStopSignals() { Install(true); }

void DrainSignalWake() {
  if (!g_wake_set || g_wake == nullptr) return;
  // Reset before the notes are read: an event that comes meanwhile sets it
  // again.
  g_wake_set = false;
  ::ResetEvent(g_wake);
}

bool HangupReceived() {
  DrainSignalWake();
  return g_hangup;
}

bool TakeBreakSignal() {
  DrainSignalWake();
  if (g_breaks_taken == g_breaks_received.load()) return false;
  ++g_breaks_taken;
  return true;
}

bool StopRequested() { return g_stop; }

Handle SignalWakeHandle() { return FromWin32(g_wake); }

}  // namespace platform
