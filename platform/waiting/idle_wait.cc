// The one blocking wait. It draws the local screen, then sleeps in poll()
// on everything that may end a wait: the keyboard (while it can still give
// bytes: an ended input would make poll return at once forever), the
// signal wake descriptor, the registered COM ports and the doorbells of the
// watched files. Doorbells and signal wake-ups are drained here (a break
// signal stays noted for the key read); the ports' bytes are left for their
// readers. Every wait bumps the generation, which ends the short "nothing
// there" caches.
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
#include "platform/files/file_system_kind.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"
#include "platform/waiting/signals.h"
#include "platform/waiting/wait_hooks.h"

namespace platform {

namespace {

// The spacing of the presence check of a watched file. Where its bell works
// on a local file system the check only catches writers that ring none, and
// rides on the end of a wait. On a network file system a stat costs about
// 0.3 ms (sshfs over loopback, caches off); checking every 20 ms keeps the
// wait for a line from another machine near 10 ms at a small cost.
constexpr int kBellFallbackCheckMs = 1000;
constexpr int kLocalCheckMs = 250;
constexpr int kNetworkCheckMs = 20;

struct WatchedFile {
  Located at;                  // where the check looks
  int bell = -1;               // the doorbell, or -1
  int interval_ms = 0;         // spacing of the checks
  bool wake_to_check = false;  // the wait wakes for a due check (else: checks at its end)
  std::int64_t next_check = 0;
};

// How long a "nothing there" answer stands: a quiet memo's, and the last
// poll of a wait's for the descriptors it found quiet. The wait's answer
// stands longer: the work a wake-up brings (a line received and shown)
// takes more than a millisecond where calls are slow (a traced node), and a
// byte that comes meanwhile ends the next wait at once; only a loop that
// asks without waiting sees it up to this much later.
constexpr std::int64_t kQuietUs = 1000;
constexpr std::int64_t kWaitQuietUs = 10000;

// A wait woken within this time of its start is part of a burst.
constexpr int kBurstGapMs = 3;

struct WaitState {
  std::vector<int> wake;
  std::vector<int> muted;  // registered, but only a hang-up of theirs wakes
  std::vector<WatchedFile> files;
  bool file_changed = false;  // not yet taken by TakeWatchedFileChange
  unsigned generation = 0;
  // The descriptors the last poll of the last wait found quiet, and when.
  std::vector<int> quiet;
  unsigned quiet_generation = 0;
  std::int64_t quiet_at_us = 0;
  bool woken_at_once = false;  // the last wait, by a wake within kBurstGapMs
};

WaitState& W() {
  static WaitState state;
  return state;
}

// Checks the watched files that are due; true when one of them is there.
bool CheckDueFiles(WaitState& w, std::int64_t now) {
  bool found = false;
  for (WatchedFile& file : w.files) {
    if (now < file.next_check) continue;
    file.next_check = now + file.interval_ms;
    struct stat st {};
    if (::fstatat(Fd(file.at.dir), file.at.name.c_str(), &st, 0) == 0) found = true;
  }
  return found;
}

// The next moment a wait must wake for a check, or `limit`.
std::int64_t NextWakingCheck(const WaitState& w, std::int64_t limit) {
  for (const WatchedFile& file : w.files) {
    if (file.wake_to_check) limit = std::min(limit, file.next_check);
  }
  return limit;
}

bool IsBell(const WaitState& w, int fd) {
  return std::any_of(w.files.begin(), w.files.end(),
                     [fd](const WatchedFile& file) { return file.bell == fd; });
}

// Remembers which descriptors a poll found quiet (none after a failed one).
void NoteQuiet(WaitState& w, const std::vector<pollfd>& fds, int ready) {
  w.quiet.clear();
  if (ready >= 0) {
    for (const pollfd& p : fds) {
      // A muted descriptor was not asked about its bytes.
      if (p.revents == 0 && p.events != 0) w.quiet.push_back(p.fd);
    }
  }
  w.quiet_at_us = MonotonicUs();
}

void Wait(int timeout_ms, bool everything) {
  WaitState& w = W();
  // In a burst (the last wait was woken at once) the screen's draw is put
  // off: this wait draws it once nothing has come for a few ms, or once
  // the console says it is due.
  int draw_in = PrepareToWaitDrawing(w.woken_at_once);
  if (draw_in >= 0) draw_in = std::min(draw_in, kBurstGapMs);
  w.woken_at_once = false;
  if (LocalKeyPressed()) {
    ++w.generation;
    return;
  }
  int timeout = std::max(timeout_ms, 0);
  const int held = LocalHeldKeyTimeoutMs();
  if (held >= 0) timeout = std::min(timeout, held);

  std::vector<pollfd> fds;
  fds.reserve(w.wake.size() + w.files.size() + 2);
  const int keyboard = Fd(LocalKeyboardHandle());
  if (keyboard >= 0) fds.push_back({keyboard, POLLIN, 0});
  const int signal_fd = Fd(SignalWakeHandle());
  if (signal_fd >= 0) fds.push_back({signal_fd, POLLIN, 0});
  if (everything) {
    for (const WatchedFile& file : w.files) {
      if (file.bell >= 0) fds.push_back({file.bell, POLLIN, 0});
    }
    for (const int fd : w.wake) {
      const bool muted = std::find(w.muted.begin(), w.muted.end(), fd) != w.muted.end();
      fds.push_back({fd, static_cast<short>(muted ? 0 : POLLIN), 0});
    }
  }

  // Rings that bring no news (one is not yet taken) are drained and the
  // wait goes on; so are checks that find nothing.
  const std::int64_t start = MonotonicMs();
  const std::int64_t deadline = start + timeout;
  std::int64_t draw_at = draw_in >= 0 ? MonotonicMs() + draw_in : deadline;
  for (;;) {
    const std::int64_t now = MonotonicMs();
    const bool checking = everything && !w.file_changed;
    const std::int64_t until =
        std::min(checking ? NextWakingCheck(w, deadline) : deadline, std::max(draw_at, now));
    const int left = static_cast<int>(std::max<std::int64_t>(until - now, 0));
    const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), left);
    if (ready < 0 && errno != EINTR) break;
    NoteQuiet(w, fds, ready);
    bool woken = false;
    if (ready > 0) {
      for (const pollfd& p : fds) {
        if (p.revents == 0) continue;
        if (IsBell(w, p.fd)) {
          DrainDoorbell(FdHandle(p.fd));
          if (!w.file_changed) woken = w.file_changed = true;
        } else {
          if (p.fd == signal_fd) DrainSignalWake();
          woken = true;
        }
      }
    }
    const std::int64_t after = MonotonicMs();
    if (woken) {
      w.woken_at_once = after - start < kBurstGapMs;
      break;
    }
    if (draw_in >= 0 && after >= draw_at) {
      draw_in = LocalPresent(false);
      draw_at = deadline;
    }
    if (checking && CheckDueFiles(w, after)) {
      w.file_changed = true;
      break;
    }
    if (after >= deadline) break;
  }
  ++w.generation;
  w.quiet_generation = w.generation;
}

}  // namespace

void IdleWait(int timeout_ms) { Wait(timeout_ms, true); }

void KeyWait(int timeout_ms) { Wait(timeout_ms, false); }

unsigned IdleGeneration() { return W().generation; }

bool QuietMemo::Holds() const {
  return noted_ && generation_ == IdleGeneration() && MonotonicUs() - at_us_ < kQuietUs;
}

void QuietMemo::Note() {
  noted_ = true;
  generation_ = IdleGeneration();
  at_us_ = MonotonicUs();
}

bool QuietAtWaitEnd(Handle watched) {
  const int fd = Fd(watched);
  const WaitState& w = W();
  if (w.quiet_generation != w.generation || MonotonicUs() - w.quiet_at_us > kWaitQuietUs) {
    return false;
  }
  return std::find(w.quiet.begin(), w.quiet.end(), fd) != w.quiet.end();
}

void WatchFile(std::string_view dos_path) {
  Located at = LocateForCreate(dos_path);
  if (at.error != 0) return;  // no such directory: nothing can be written there
  WatchedFile file;
  file.at = std::move(at);
  file.bell = Fd(OpenDoorbell(dos_path));
  if (IsNetworkFileSystem(KindOfHostFile(file.at.host))) {
    file.interval_ms = kNetworkCheckMs;
    file.wake_to_check = true;
  } else if (file.bell < 0) {
    file.interval_ms = kLocalCheckMs;
    file.wake_to_check = true;
  } else {
    file.interval_ms = kBellFallbackCheckMs;
  }
  file.next_check = MonotonicMs() + file.interval_ms;
  W().files.push_back(std::move(file));
}

bool TakeWatchedFileChange() {
  WaitState& w = W();
  const bool changed = w.file_changed;
  w.file_changed = false;
  return changed;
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

void AddWakeHandle(Handle watched) {
  const int fd = Fd(watched);
  auto& wake = W().wake;
  if (fd >= 0 && std::find(wake.begin(), wake.end(), fd) == wake.end()) wake.push_back(fd);
}

void RemoveWakeHandle(Handle watched) {
  const int fd = Fd(watched);
  auto& wake = W().wake;
  wake.erase(std::remove(wake.begin(), wake.end(), fd), wake.end());
  MuteWakeHandle(watched, false);
}

void MuteWakeHandle(Handle watched, bool muted) {
  const int fd = Fd(watched);
  auto& list = W().muted;
  const auto it = std::find(list.begin(), list.end(), fd);
  if (muted && it == list.end()) list.push_back(fd);
  if (!muted && it != list.end()) list.erase(it);
}

}  // namespace platform
