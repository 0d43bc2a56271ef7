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

#include <cstdint>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/signals.h"

namespace platform {

namespace {

// A watch on a whole directory (name empty) or on one file in it.
struct Watch {
  int wd = -1;
  std::string name;  // upper-cased; empty for the whole directory
};

struct WaitState {
  std::vector<int> wake;
  int inotify = -1;
  std::vector<Watch> watches;
  unsigned generation = 0;
};

WaitState& W() {
  static WaitState state;
  return state;
}

bool Watched(const WaitState& w, const inotify_event& event) {
  for (const Watch& watch : w.watches) {
    if (watch.wd != event.wd) continue;
    if (watch.name.empty()) return true;
    if (event.len > 0 && UpperAscii(event.name) == watch.name) return true;
  }
  return false;
}

// Reads every queued event (the descriptor is non-blocking); true when one
// of them concerns what is watched.
bool DrainEvents(WaitState& w) {
  alignas(inotify_event) char buf[4096];
  bool relevant = false;
  for (;;) {
    const ssize_t got = ::read(w.inotify, buf, sizeof buf);
    if (got <= 0) return relevant;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      if (event->mask & IN_IGNORED) {
        // The watched directory went away: forget its watch.
        std::erase_if(w.watches, [&](const Watch& watch) { return watch.wd == event->wd; });
      } else {
        relevant = relevant || Watched(w, *event);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}


void (*wait_preparation)() = nullptr;

void Wait(int timeout_ms, bool everything) {
  RunWaitPreparation();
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

  // Events about other files of a watched directory (other nodes' message
  // files) are read and the wait goes on, so nodes do not wake each other.
  const int64_t deadline = MonotonicMs() + timeout;
  for (;;) {
    const int left = static_cast<int>(std::max<int64_t>(deadline - MonotonicMs(), 0));
    if (::poll(fds.data(), static_cast<nfds_t>(fds.size()), left) <= 0) break;
    bool woken = false;
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == w.inotify) {
        woken = DrainEvents(w) || woken;
      } else {
        if (p.fd == signal_fd) DrainSignalWake();
        woken = true;
      }
    }
    if (woken || left == 0) break;
  }
  ++w.generation;
}

}  // namespace

void SetWaitPreparation(void (*step)()) { wait_preparation = step; }

void RunWaitPreparation() {
  if (wait_preparation != nullptr) wait_preparation();
}

void IdleWait(int timeout_ms) { Wait(timeout_ms, true); }

void KeyWait(int timeout_ms) { Wait(timeout_ms, false); }

unsigned IdleGeneration() { return W().generation; }

namespace {

void AddWatch(const std::string& host_directory, std::string name) {
  WaitState& w = W();
  if (w.inotify < 0) w.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w.inotify < 0) return;
  const int wd = ::inotify_add_watch(w.inotify, host_directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  if (wd >= 0) w.watches.push_back({wd, UpperAscii(name)});
}

}  // namespace

void WatchDirectory(std::string_view dos_directory) {
  const HostPath path = dos_directory.empty() ? HostPath{".", 0} : ResolveExisting(dos_directory);
  if (path.error != 0) return;  // nothing to watch: the caller's time-out still applies
  AddWatch(path.host, {});
}

namespace {

// The host directory and the name of a DOS path ("NACT1.DAX", "D:\\NACT1.DAX").
bool SplitForWatch(std::string_view dos_path, HostPath& directory, std::string& name) {
  const std::size_t cut = dos_path.find_last_of("\\/:");
  const std::string_view dir = cut == std::string_view::npos ? std::string_view{} : dos_path.substr(0, cut + 1);
  name = std::string(cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1));
  if (name.empty()) return false;
  if (dir.empty()) {
    directory = {".", 0};
  } else {
    // "D:\\" names a root; "D:\\CHAT\\" a directory: resolve without the separator.
    std::string d(dir);
    if (d.size() > 1 && (d.back() == '\\' || d.back() == '/') && d[d.size() - 2] != ':') d.pop_back();
    directory = ResolveExisting(d);
  }
  return directory.error == 0;
}

}  // namespace

bool WaitForFileGone(std::string_view dos_path, int timeout_ms) {
  console::Present();
  const int64_t deadline = MonotonicMs() + std::max(timeout_ms, 0);
  HostPath directory;
  std::string name;
  const int fd = SplitForWatch(dos_path, directory, name) ? ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
  if (fd < 0 || ::inotify_add_watch(fd, directory.host.c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
    if (fd >= 0) ::close(fd);
    Delay(static_cast<int>(std::max<int64_t>(deadline - MonotonicMs(), 0)));
    return false;
  }
  // It may have gone before the watch was in place.
  bool gone = !FindEntry(dos_path);
  const std::string wanted = UpperAscii(name);
  while (!gone) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    alignas(inotify_event) char buf[4096];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        if (event->len > 0 && UpperAscii(event->name) == wanted) gone = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
  ::close(fd);
  return gone;
}

void WatchFile(std::string_view dos_path) {
  HostPath directory;
  std::string name;
  if (SplitForWatch(dos_path, directory, name)) AddWatch(directory.host, name);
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
