// The held lines: one queue per message file, in the order the files were
// first held. A file's queue is delivered whole, in order, under one take
// of its lock, and only then does its bell ring.
#include "chatfiles/held_lines.h"

#include <algorithm>
#include <vector>

#include "chatfiles/board_link.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/presence.h"
#include "common/error_text.h"
#include "platform/files/io_result.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

namespace qb {
namespace {

// How long the end of a post waits for a lock found taken before it counts
// as kept: long enough for another node's append or its owner's read.
constexpr int kComeBackPatienceMs = 50;

struct HeldFile {
  std::string file;
  int node = 0;
  std::vector<std::string> lines;
  std::vector<std::int64_t> heldAtMs;  // when each line was held (platform::MonotonicMs)
  std::vector<LineMark> marks;         // one for each line
  bool create_must_succeed = false;
  bool ring = true;
  bool holder_seen_alive = false;
};

std::vector<HeldFile>& Held() {
  static std::vector<HeldFile> held;
  return held;
}

LinesSettled& SettledHook() {
  static LinesSettled hook;
  return hook;
}

bool AnyMark(const std::vector<LineMark>& marks) {
  return std::any_of(marks.begin(), marks.end(), [](LineMark mark) { return mark != 0; });
}

// Tells the hook what became of the marked lines among these.
void Settle(int node, const std::vector<LineMark>& marks, bool appended) {
  if (!SettledHook() || !AnyMark(marks)) return;
  if (std::find(marks.begin(), marks.end(), LineMark{0}) == marks.end()) {
    SettledHook()(node, marks, appended);  // no copy between an append and its note
    return;
  }
  std::vector<LineMark> marked;
  for (const LineMark mark : marks) {
    if (mark != 0) marked.push_back(mark);
  }
  SettledHook()(node, marked, appended);
}

// The lines the bounds have cost each recipient, for the report at the end.
std::vector<UndeliveredLines>& Dropped() {
  static std::vector<UndeliveredLines> dropped;
  return dropped;
}

// What the bounds have cost since the last TakeHeldLinesDropped.
std::vector<UndeliveredLines>& Bitten() {
  static std::vector<UndeliveredLines> bitten;
  return bitten;
}

void CountInto(std::vector<UndeliveredLines>& counts, int node, std::size_t lines) {
  for (UndeliveredLines& each : counts) {
    if (each.node == node) {
      each.lines += lines;
      return;
    }
  }
  counts.push_back({node, lines});
}

std::int64_t g_max_age_ms = std::int64_t{kMaxHeldSeconds} * 1000;

void DropOldest(HeldFile& h, std::size_t count) {
  if (count == 0) return;
  const auto end = static_cast<std::ptrdiff_t>(count);
  Settle(h.node, std::vector<LineMark>(h.marks.begin(), h.marks.begin() + end), false);
  h.lines.erase(h.lines.begin(), h.lines.begin() + end);
  h.heldAtMs.erase(h.heldAtMs.begin(), h.heldAtMs.begin() + end);
  h.marks.erase(h.marks.begin(), h.marks.begin() + end);
  CountInto(Dropped(), h.node, count);
  CountInto(Bitten(), h.node, count);
}

// The lines held longer than the age bound go: chat that old is no
// conversation any more, and a recipient frozen for good costs the poster
// no more than the lines of that while.
void DropExpired(HeldFile& h, std::int64_t now_ms) {
  std::size_t expired = 0;
  while (expired < h.heldAtMs.size() && now_ms - h.heldAtMs[expired] > g_max_age_ms) ++expired;
  DropOldest(h, expired);
}

// Adds a line to a file's queue; at the bound the oldest goes.
void Hold(HeldFile& h, std::string_view line, LineMark mark) {
  const std::int64_t now = platform::MonotonicMs();
  DropExpired(h, now);
  if (h.lines.size() >= kMaxHeldLines) DropOldest(h, h.lines.size() + 1 - kMaxHeldLines);
  h.lines.emplace_back(line);
  h.heldAtMs.push_back(now);
  h.marks.push_back(mark);
}

// A line for the link's outbox that cannot be written: the link is a
// board's extra, so the post goes on as on an unlinked board and the fault
// is reported (board_link.h). True when that is the answer.
bool LinkFileFailed(const std::string& file, int node) {
  if (node != kLinkRecipient) return false;
  const int code = platform::IoResult();
  ReportLinkFileFault(file, ErrorReason(code));
  return true;
}

// A recipient node whose message file nobody reads any more: its session
// died, or its player has gone. What is held for it was meant for that
// session; delivered, it would be shown to the node's next caller.
bool ReaderGone(const HeldFile& h) { return h.node != kLinkRecipient && !NodeHasReader(h.node); }

HeldFile* Find(const std::string& file) {
  std::vector<HeldFile>& held = Held();
  const auto it =
      std::find_if(held.begin(), held.end(), [&](const HeldFile& h) { return h.file == file; });
  return it == held.end() ? nullptr : &*it;
}

// Writes lines under the lock just taken, tells the hook of their marks,
// releases the lock and rings; false when the write failed (pending;
// nothing rings).
bool WriteTaken(const std::string& file, int node, const std::vector<std::string>& lines,
                const std::vector<LineMark>& marks, bool create_must_succeed, bool ring) {
  const bool written = WriteLinesLocked(
      file, lines, create_must_succeed,
      SettledHook() && AnyMark(marks) ? std::function<void()>([&] { Settle(node, marks, true); })
                                      : std::function<void()>());
  UnlockFile(file);
  if (written && ring) platform::RingDoorbell(file);
  return written;
}

// What one try did with a file of the queue.
enum class Tried {
  kLeft,    // delivered, or dropped for a recipient that has no reader any more
  kStays,   // its lock is still kept
  kFailed,  // the lock or the write failed: pending; the file left the queue
};

Tried Try(std::size_t index, int patience_ms) {
  HeldFile& h = Held()[index];
  const auto erase = [index] { Held().erase(Held().begin() + static_cast<std::ptrdiff_t>(index)); };
  DropExpired(h, platform::MonotonicMs());
  if (ReaderGone(h) || h.lines.empty()) {
    const HeldFile gone = std::move(h);
    erase();
    Settle(gone.node, gone.marks, false);
    return Tried::kLeft;
  }
  switch (LockFileUnlessHeld(h.file, patience_ms)) {
    case LockTry::kTaken: {
      HeldFile taken = std::move(h);
      erase();
      if (WriteTaken(taken.file, taken.node, taken.lines, taken.marks, taken.create_must_succeed,
                     taken.ring)) {
        return Tried::kLeft;
      }
      Settle(taken.node, taken.marks, false);  // already told if the write was made
      return LinkFileFailed(taken.file, taken.node) ? Tried::kLeft : Tried::kFailed;
    }
    case LockTry::kHeld:
      if (patience_ms >= 0) h.holder_seen_alive = true;
      return Tried::kStays;
    case LockTry::kFailed:
      break;
  }
  if (h.node != kLinkRecipient) return Tried::kFailed;
  const std::string file = h.file;
  erase();
  LinkFileFailed(file, kLinkRecipient);
  return Tried::kLeft;
}

// Tries each file in turn, with the patience it gives; false at the first
// failure.
template <typename Patience>
bool TryEach(Patience patience) {
  for (std::size_t i = 0; i < Held().size();) {
    switch (Try(i, patience(Held()[i]))) {
      case Tried::kLeft:
        break;
      case Tried::kStays:
        ++i;
        break;
      case Tried::kFailed:
        return false;
    }
  }
  return true;
}

}  // namespace

void SetLinesSettledHook(LinesSettled hook) { SettledHook() = std::move(hook); }

bool SendLine(const std::string& file, int node, std::string_view line, bool create_must_succeed,
              bool ring, LineMark mark) {
  if (HeldFile* h = Find(file)) {
    Hold(*h, line, mark);
    h->create_must_succeed = h->create_must_succeed || create_must_succeed;
    return true;
  }
  switch (LockFileUnlessHeld(file, kOneLook)) {
    case LockTry::kTaken:
      return WriteTaken(file, node, {std::string(line)}, {mark}, create_must_succeed, ring) ||
             LinkFileFailed(file, node);
    case LockTry::kHeld:
      Held().push_back({file,
                        node,
                        {std::string(line)},
                        {platform::MonotonicMs()},
                        {mark},
                        create_must_succeed,
                        ring});
      return true;
    case LockTry::kFailed:
      break;
  }
  return LinkFileFailed(file, node);
}

void SetHeldLineMaxAge(int seconds) { g_max_age_ms = std::int64_t{seconds} * 1000; }

std::vector<UndeliveredLines> TakeHeldLinesDropped() {
  std::vector<UndeliveredLines> bitten = std::move(Bitten());
  Bitten().clear();
  return bitten;
}

bool ComeBackToHeldLines() {
  return TryEach(
      [](const HeldFile& h) { return h.holder_seen_alive ? kOneLook : kComeBackPatienceMs; });
}

bool HoldAfterHeldLines(const std::string& file, std::string_view line) {
  HeldFile* h = Find(file);
  if (h == nullptr) return false;
  Hold(*h, line, 0);
  return true;
}

bool LinesHeld() { return !Held().empty(); }

bool RetryHeldLines() {
  // Given up at once while a live holder's mark stands; a lock without one
  // (its holder died) is cleared by the stale rule.
  return TryEach([](const HeldFile&) { return 0; });
}

std::vector<UndeliveredLines> DeliverHeldLinesAtEnd(const std::string& own) {
  Bitten().clear();
  if (Held().empty() && Dropped().empty()) return {};
  const std::int64_t give_up_at = platform::MonotonicMs() + kLeavingRetryMs;
  platform::IoResult();  // whatever failed before the end is no longer asked
  std::vector<HeldFile>& held = Held();
  for (HeldFile& h : held) DropExpired(h, platform::MonotonicMs());
  // The node's own copies were for its own caller, who has left: delivered
  // now, they would wait for the node's next one.
  for (std::size_t i = 0; i < held.size();) {
    const HeldFile& h = held[i];
    if (h.file != own && !h.lines.empty() && !ReaderGone(h)) {
      const auto written = [&] { Settle(h.node, h.marks, true); };
      if (!AppendLinesBefore(h.file, h.lines, give_up_at,
                             SettledHook() && AnyMark(h.marks) ? std::function<void()>(written)
                                                               : std::function<void()>())) {
        ++i;
        continue;
      }
      if (h.ring) platform::RingDoorbell(h.file);
    } else {
      Settle(h.node, h.marks, false);
    }
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<UndeliveredLines> lost = std::move(Dropped());
  Dropped().clear();
  for (const HeldFile& h : held) {
    Settle(h.node, h.marks, false);
    const auto it = std::find_if(lost.begin(), lost.end(),
                                 [&](const UndeliveredLines& each) { return each.node == h.node; });
    if (it == lost.end()) {
      lost.push_back({h.node, h.lines.size()});
    } else {
      it->lines += h.lines.size();
    }
  }
  held.clear();
  return lost;
}

}  // namespace qb
