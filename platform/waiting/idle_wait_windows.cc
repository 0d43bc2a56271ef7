// The Windows side of the idle wait: WaitForMultipleObjects over the
// watched handles (the console's input, the control events' wake-up, the
// doorbells' events and the links' events), the presence check of a
// watched file, and the lock wait, which a change notification on the
// file's directory ends when a name there goes.
//
// WaitForMultipleObjects takes at most 64 handles. A wait on more blocks
// on the first 64 (the console, the wake-up and the bells come first) for
// a time slice at most, then looks at the rest without blocking, and so on
// to its end: handles past the 64th are seen within a time slice, and the
// common wait (a handful of handles) never wakes for nothing.
//
// The handles are looked at, never consumed: the bells and the wake-up are
// manual-reset events, which their owners reset (DrainDoorbell,
// DrainSignalWake), and a link's event must be one too. A muted handle is
// left out: its end cannot be told from its bytes here.
#include "platform/waiting/idle_wait.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/files/host_io.h"
#include "platform/files/host_path.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/host_wait.h"
#include "platform/waiting/wait_hooks.h"
#include "platform/waiting/win32_handle.h"

namespace platform {
namespace {

// Marks every watch among those whose handle is signalled now.
bool LookWithoutBlocking(std::span<host_wait::Watch> watches) {
  bool any = false;
  for (host_wait::Watch& watch : watches) {
    if (!watch.bytes) continue;
    watch.ready = ::WaitForSingleObject(Win32(watch.handle), 0) == WAIT_OBJECT_0;
    any = any || watch.ready;
  }
  return any;
}

}  // namespace

host_wait::Blocked host_wait::Block(std::span<Watch> watches, int timeout_ms) {
  std::vector<HANDLE> blocking;
  std::vector<std::size_t> index;  // of each blocking handle in watches
  for (std::size_t i = 0; i < watches.size() && blocking.size() < MAXIMUM_WAIT_OBJECTS; ++i) {
    if (!watches[i].bytes) continue;
    blocking.push_back(Win32(watches[i].handle));
    index.push_back(i);
  }
  const std::size_t rest = index.empty() ? watches.size() : index.back() + 1;
  const bool overflow = std::any_of(watches.begin() + static_cast<std::ptrdiff_t>(rest),
                                    watches.end(), [](const Watch& w) { return w.bytes; });
  const std::int64_t deadline = MonotonicMs() + std::max(timeout_ms, 0);
  for (;;) {
    const std::int64_t left = std::max<std::int64_t>(deadline - MonotonicMs(), 0);
    const DWORD step =
        static_cast<DWORD>(overflow ? std::min<std::int64_t>(left, kTimeSliceMs) : left);
    DWORD got = WAIT_TIMEOUT;
    if (blocking.empty()) {
      ::Sleep(step);
    } else {
      got = ::WaitForMultipleObjects(static_cast<DWORD>(blocking.size()), blocking.data(), FALSE,
                                     step);
      if (got == WAIT_FAILED) return Blocked::kFailed;
    }
    bool any = false;
    if (got != WAIT_TIMEOUT) {
      // One is named; the others that are signalled too are marked as well.
      any = LookWithoutBlocking(watches.first(rest));
      if (got < WAIT_OBJECT_0 + blocking.size()) {
        watches[index[got - WAIT_OBJECT_0]].ready = any = true;
      } else if (got >= WAIT_ABANDONED_0 && got < WAIT_ABANDONED_0 + blocking.size()) {
        watches[index[got - WAIT_ABANDONED_0]].ready = any = true;
      }
    }
    if (overflow && LookWithoutBlocking(watches.subspan(rest))) any = true;
    if (any || MonotonicMs() >= deadline) return Blocked::kReady;
  }
}

bool host_wait::Present(const Located& at) {
  host_io::FileStatus status;
  return host_io::LookAt(at, status);
}

namespace {

// The lock wait's change notification on the directory of the file it
// waits for, kept while it waits in that directory.
struct GoneWatch {
  HANDLE notification = INVALID_HANDLE_VALUE;
  std::string directory;  // the host directory watched
};

GoneWatch& G() {
  static GoneWatch watch;
  return watch;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
  }
  return wide;
}

std::string HostDirectoryOf(const std::string& host_file) {
  const std::string absolute = AbsoluteHostPath(host_file);
  const std::size_t cut = absolute.find_last_of("\\/");
  if (cut == std::string::npos) return ".";
  return absolute.substr(0, cut == 0 || absolute[cut - 1] == ':' ? cut + 1 : cut);
}

// A notification on the directory's names (a file created, deleted or
// renamed there), or none.
bool Watch(GoneWatch& g, const std::string& directory) {
  if (g.notification != INVALID_HANDLE_VALUE && g.directory == directory) return true;
  if (g.notification != INVALID_HANDLE_VALUE) ::FindCloseChangeNotification(g.notification);
  g.directory = directory;
  g.notification =
      ::FindFirstChangeNotificationW(Wide(directory).c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  return g.notification != INVALID_HANDLE_VALUE;
}

}  // namespace

bool WaitForFileGone(std::string_view dos_path, int timeout_ms) {
  PrepareToWait();
  const std::int64_t deadline = MonotonicMs() + std::max(timeout_ms, 0);
  auto sleep_out = [&] {
    Delay(static_cast<int>(std::max<std::int64_t>(deadline - MonotonicMs(), 0)));
    return false;
  };
  const Located at = LocateExisting(dos_path);
  if (at.error == kFileNotFound) return true;
  if (at.error != 0) return sleep_out();
  GoneWatch& g = G();
  if (!Watch(g, HostDirectoryOf(at.host))) return sleep_out();
  // Gone before the notification was in place, or since the last wait's.
  for (;;) {
    if (!host_wait::Present(at)) return true;
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) return false;
    const DWORD got = ::WaitForSingleObject(g.notification, static_cast<DWORD>(left));
    if (got == WAIT_TIMEOUT) continue;  // the deadline is looked at above
    if (got != WAIT_OBJECT_0 || ::FindNextChangeNotification(g.notification) == 0) {
      ::FindCloseChangeNotification(g.notification);
      g.notification = INVALID_HANDLE_VALUE;
      return sleep_out();
    }
  }
}

}  // namespace platform
