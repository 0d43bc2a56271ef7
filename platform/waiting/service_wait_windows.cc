// The service's one wait on Windows: WaitForMultipleObjects over the stop
// wake-up, the bell's event and an event that the broker's socket sets
// (WSAEventSelect) when it has bytes, is closed, or may be written again.
// A socket's "writable" is reported as a change only, so its state is
// first looked at (WSAPoll, without blocking): a socket that is readable,
// or writable while that is wanted, ends the wait at once.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include "platform/waiting/service_wait.h"
#include "platform/waiting/signals.h"
#include "platform/waiting/win32_handle.h"

namespace platform {
namespace {

// What the socket is now, without blocking.
void LookAtSocket(SOCKET socket, bool want_write, Woken& woken) {
  WSAPOLLFD look{};
  look.fd = socket;
  look.events = static_cast<SHORT>(POLLRDNORM | (want_write ? POLLWRNORM : 0));
  if (::WSAPoll(&look, 1, 0) <= 0) return;
  woken.brokerReadable = (look.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
  woken.brokerWritable = (look.revents & POLLWRNORM) != 0;
}

}  // namespace

Woken WaitForEvents(Handle broker_socket, bool want_write, Handle bell_handle, int timeout_ms) {
  Woken woken;
  const SOCKET socket =
      broker_socket.Valid() ? static_cast<SOCKET>(broker_socket.host()) : INVALID_SOCKET;
  if (socket != INVALID_SOCKET) {
    LookAtSocket(socket, want_write, woken);
    if (woken.brokerReadable || woken.brokerWritable) return woken;
  }
  HANDLE handles[3];
  DWORD count = 0;
  const Handle signal = SignalWakeHandle();
  if (signal.Valid()) handles[count++] = Win32(signal);
  DWORD bell = MAXIMUM_WAIT_OBJECTS;
  if (bell_handle.Valid()) {
    bell = count;
    handles[count++] = Win32(bell_handle);
  }
  WSAEVENT socket_event = WSA_INVALID_EVENT;
  if (socket != INVALID_SOCKET) {
    socket_event = ::WSACreateEvent();
    if (socket_event != WSA_INVALID_EVENT &&
        ::WSAEventSelect(socket, socket_event, FD_READ | FD_CLOSE | (want_write ? FD_WRITE : 0)) ==
            0) {
      handles[count++] = socket_event;
    }
  }
  const DWORD got =
      count == 0 ? (::Sleep(static_cast<DWORD>(timeout_ms)), WAIT_TIMEOUT)
                 : ::WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(timeout_ms));
  if (socket_event != WSA_INVALID_EVENT) {
    ::WSAEventSelect(socket, nullptr, 0);
    ::WSACloseEvent(socket_event);
  }
  if (got == WAIT_TIMEOUT || got == WAIT_FAILED) return woken;
  if (signal.Valid() && ::WaitForSingleObject(Win32(signal), 0) == WAIT_OBJECT_0) {
    DrainSignalWake();
  }
  if (bell != MAXIMUM_WAIT_OBJECTS) {
    woken.bell = ::WaitForSingleObject(handles[bell], 0) == WAIT_OBJECT_0;
  }
  if (socket != INVALID_SOCKET) LookAtSocket(socket, want_write, woken);
  return woken;
}

}  // namespace platform
