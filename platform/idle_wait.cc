// The one blocking wait. It draws the local screen, then sleeps in poll()
// on everything that may end a wait: the keyboard (while it can still give
// bytes: an ended input would make poll return at once forever), the
// signal wake descriptor, the registered COM ports and the inotify
// descriptor of the watched directories. Events and signal wake-ups are
// drained here (a break signal stays noted for the key read); the ports' bytes are left for their readers. Every wait
// bumps the generation, which ends the short "nothing there" caches.
#include "platform/idle_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/signals.h"

namespace platform {

namespace {

struct WaitState {
  std::vector<int> wake;
  int inotify = -1;
  unsigned generation = 0;
};

WaitState& W() {
  static WaitState state;
  return state;
}

// The inotify descriptor is non-blocking: read until it is empty.
void Drain(int fd) {
  alignas(inotify_event) char buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

void Wait(int timeout_ms, bool everything) {
  console::Present();
  WaitState& w = W();
  if (console::KeyPressed()) {
    ++w.generation;
    return;
  }
  int timeout = std::max(timeout_ms, 0);
  const int held = console::HeldKeyTimeoutMs();
  if (held >= 0) timeout = std::min(timeout, held);

  std::vector<pollfd> fds;
  fds.reserve(w.wake.size() + 3);
  const int keyboard = console::KeyboardDescriptor();
  if (keyboard >= 0) fds.push_back({keyboard, POLLIN, 0});
  const int signal_fd = SignalWakeDescriptor();
  if (signal_fd >= 0) fds.push_back({signal_fd, POLLIN, 0});
  if (everything) {
    if (w.inotify >= 0) fds.push_back({w.inotify, POLLIN, 0});
    for (const int fd : w.wake) fds.push_back({fd, POLLIN, 0});
  }

  if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout) > 0) {
    for (const pollfd& p : fds) {
      if ((p.revents & POLLIN) == 0) continue;
      if (p.fd == signal_fd) DrainSignalWake();
      if (p.fd == w.inotify) Drain(p.fd);
    }
  }
  ++w.generation;
}

}  // namespace

void IdleWait(int timeout_ms) { Wait(timeout_ms, true); }

void KeyWait(int timeout_ms) { Wait(timeout_ms, false); }

unsigned IdleGeneration() { return W().generation; }

void WatchDirectory(std::string_view dos_directory) {
  WaitState& w = W();
  const HostPath path = dos_directory.empty() ? HostPath{".", 0} : ResolveExisting(dos_directory);
  if (path.error != 0) return;  // nothing to watch: the caller's time-out still applies
  if (w.inotify < 0) w.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w.inotify < 0) return;
  ::inotify_add_watch(w.inotify, path.host.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
}

void AddWakeDescriptor(int fd) {
  auto& wake = W().wake;
  if (fd >= 0 && std::find(wake.begin(), wake.end(), fd) == wake.end()) wake.push_back(fd);
}

void RemoveWakeDescriptor(int fd) {
  auto& wake = W().wake;
  wake.erase(std::remove(wake.begin(), wake.end(), fd), wake.end());
}

}  // namespace platform
