// The POSIX side of the idle wait: poll() over the watched descriptors, the
// presence check of a watched file, and the lock wait, which an inotify
// watch on the file ends when it goes.
#include "platform/waiting/idle_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/descriptor_posix.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_path.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/host_wait.h"
#include "platform/waiting/wait_hooks.h"

namespace platform {

host_wait::Blocked host_wait::Block(std::span<Watch> watches, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(watches.size());
  for (const Watch& watch : watches) {
    fds.push_back({Fd(watch.handle), static_cast<short>(watch.bytes ? POLLIN : 0), 0});
  }
  const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout_ms);
  if (ready < 0) return errno == EINTR ? Blocked::kInterrupted : Blocked::kFailed;
  for (std::size_t i = 0; i < fds.size(); ++i) watches[i].ready = fds[i].revents != 0;
  return Blocked::kReady;
}

bool host_wait::Present(const Located& at) {
  struct stat st {};
  return ::fstatat(Fd(at.dir), at.name.c_str(), &st, 0) == 0;
}

namespace {

// The lock wait's one inotify instance, and the watch on the file it waits
// for, kept while that file stays.
struct GoneWatch {
  int inotify = -2;  // -2 not opened yet, -1 unavailable
  int wd = -1;
  Located at;  // the file watched, in its directory
};

GoneWatch& G() {
  static GoneWatch watch;
  return watch;
}

// Reads every queued event; true when the watched file has gone.
bool DrainGoneEvents(GoneWatch& g) {
  alignas(inotify_event) char buf[1024];
  bool gone = false;
  ssize_t got;
  while ((got = ::read(g.inotify, buf, sizeof buf)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->wd != g.wd) continue;  // a watch of an earlier file, gone since
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        gone = true;
        if (event->mask & IN_IGNORED) g.wd = -1;
      } else if (event->mask & IN_ATTRIB) {
        // An unlink changes the link count: look whether it is still there.
        struct stat st {};
        if (::fstatat(Fd(g.at.dir), g.at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) gone = true;
      }
    }
  }
  return gone;
}

}  // namespace

bool WaitForFileGone(std::string_view dos_path, int timeout_ms) {
  PrepareToWait();
  const std::int64_t deadline = MonotonicMs() + std::max(timeout_ms, 0);
  auto sleep_out = [&] {
    Delay(static_cast<int>(std::max<std::int64_t>(deadline - MonotonicMs(), 0)));
    return false;
  };
  Located at = LocateExisting(dos_path);
  if (at.error == kFileNotFound) return true;
  if (at.error != 0) return sleep_out();
  GoneWatch& g = G();
  if (g.inotify == -2) g.inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (g.inotify < 0) return sleep_out();
  // The same file gives the same watch; a new one replaces the old watch.
  // The watch is placed through the directory's descriptor, on the name
  // itself (never what a link there names).
  const std::string watched = Fd(at.dir) == AT_FDCWD
                                  ? at.name
                                  : "/proc/self/fd/" + std::to_string(Fd(at.dir)) + "/" + at.name;
  const int wd = ::inotify_add_watch(g.inotify, watched.c_str(),
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB | IN_DONT_FOLLOW);
  if (wd < 0) {
    if (errno == ENOENT) return true;  // gone before the watch was in place
    return sleep_out();
  }
  if (g.wd >= 0 && g.wd != wd) ::inotify_rm_watch(g.inotify, g.wd);
  g.wd = wd;
  g.at = std::move(at);
  bool gone = DrainGoneEvents(g);
  while (!gone) {
    const std::int64_t left = deadline - MonotonicMs();
    if (left <= 0) break;
    pollfd p{g.inotify, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    gone = DrainGoneEvents(g);
  }
  return gone;
}

}  // namespace platform
