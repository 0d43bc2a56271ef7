// The one blocking wait. It draws the local screen, then sleeps on
// everything that may end a wait (host_wait.h's Block): the keyboard (while it can still give
// bytes: an ended input would make poll return at once forever), the
// signal wake descriptor, the registered COM ports and the doorbells of the
// watched files. Doorbells and signal wake-ups are drained here (a break
// signal stays noted for the key read); the ports' bytes are left for their
// readers. Every wait bumps the generation, which ends the short "nothing
// there" caches.
#include "platform/waiting/idle_wait.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_path.h"
#include "platform/files/file_system_kind.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"
#include "platform/waiting/host_wait.h"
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
  Handle bell;                 // the doorbell, or no handle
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
  std::vector<Handle> wake;
  std::vector<Handle> muted;  // registered, but only a hang-up of theirs wakes
  std::vector<WatchedFile> files;
  bool file_changed = false;  // not yet taken by TakeWatchedFileChange
  unsigned generation = 0;
  // The handles the last look of the last wait found quiet, and when.
  std::vector<Handle> quiet;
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
    if (host_wait::Present(file.at)) found = true;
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

bool IsBell(const WaitState& w, Handle handle) {
  return std::any_of(w.files.begin(), w.files.end(),
                     [handle](const WatchedFile& file) { return file.bell == handle; });
}

// Remembers which handles a look found quiet (none after an interrupted one).
void NoteQuiet(WaitState& w, const std::vector<host_wait::Watch>& watches,
               host_wait::Blocked blocked) {
  w.quiet.clear();
  if (blocked == host_wait::Blocked::kReady) {
    for (const host_wait::Watch& watch : watches) {
      // A muted handle was not asked about its bytes.
      if (!watch.ready && watch.bytes) w.quiet.push_back(watch.handle);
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

  std::vector<host_wait::Watch> watches;
  watches.reserve(w.wake.size() + w.files.size() + 2);
  const Handle keyboard = LocalKeyboardHandle();
  if (keyboard.Valid()) watches.push_back({keyboard});
  const Handle signal = SignalWakeHandle();
  if (signal.Valid()) watches.push_back({signal});
  if (everything) {
    for (const WatchedFile& file : w.files) {
      if (file.bell.Valid()) watches.push_back({file.bell});
    }
    for (const Handle handle : w.wake) {
      const bool muted = std::find(w.muted.begin(), w.muted.end(), handle) != w.muted.end();
      watches.push_back({handle, !muted});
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
    for (host_wait::Watch& watch : watches) watch.ready = false;
    const host_wait::Blocked blocked = host_wait::Block(watches, left);
    if (blocked == host_wait::Blocked::kFailed) break;
    NoteQuiet(w, watches, blocked);
    bool woken = false;
    if (blocked == host_wait::Blocked::kReady) {
      for (const host_wait::Watch& watch : watches) {
        if (!watch.ready) continue;
        if (IsBell(w, watch.handle)) {
          DrainDoorbell(watch.handle);
          if (!w.file_changed) woken = w.file_changed = true;
        } else {
          if (watch.handle == signal) DrainSignalWake();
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
  const WaitState& w = W();
  if (w.quiet_generation != w.generation || MonotonicUs() - w.quiet_at_us > kWaitQuietUs) {
    return false;
  }
  return std::find(w.quiet.begin(), w.quiet.end(), watched) != w.quiet.end();
}

void WatchFile(std::string_view dos_path) {
  Located at = LocateForCreate(dos_path);
  if (at.error != 0) return;  // no such directory: nothing can be written there
  WatchedFile file;
  file.at = std::move(at);
  file.bell = OpenDoorbell(dos_path);
  if (IsNetworkFileSystem(KindOfHostFile(file.at.host))) {
    file.interval_ms = kNetworkCheckMs;
    file.wake_to_check = true;
  } else if (!file.bell.Valid()) {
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

void AddWakeHandle(Handle watched) {
  auto& wake = W().wake;
  if (watched.Valid() && std::find(wake.begin(), wake.end(), watched) == wake.end()) {
    wake.push_back(watched);
  }
}

void RemoveWakeHandle(Handle watched) {
  auto& wake = W().wake;
  wake.erase(std::remove(wake.begin(), wake.end(), watched), wake.end());
  MuteWakeHandle(watched, false);
}

void MuteWakeHandle(Handle watched, bool muted) {
  auto& list = W().muted;
  const auto it = std::find(list.begin(), list.end(), watched);
  if (muted && it == list.end()) list.push_back(watched);
  if (!muted && it != list.end()) list.erase(it);
}

}  // namespace platform
