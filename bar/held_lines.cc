// The held lines: one queue per message file, in the order the files were
// first held. A file's queue is delivered whole, in order, under one take
// of its lock, and only then does its bell ring.
#include "bar/held_lines.h"

#include <algorithm>
#include <vector>

#include "bar/error_log.h"
#include "bar/lock_file.h"
#include "bar/message_exchange.h"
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
  bool create_must_succeed = false;
  bool ring = true;
  bool holder_seen_alive = false;
};

std::vector<HeldFile>& Held() {
  static std::vector<HeldFile> held;
  return held;
}

HeldFile* Find(const std::string& file) {
  std::vector<HeldFile>& held = Held();
  const auto it =
      std::find_if(held.begin(), held.end(), [&](const HeldFile& h) { return h.file == file; });
  return it == held.end() ? nullptr : &*it;
}

// Writes the file's held lines under the lock just taken, releases it and
// rings; the file leaves the queue.
void DeliverTaken(std::size_t index) {
  HeldFile h = std::move(Held()[index]);
  Held().erase(Held().begin() + static_cast<std::ptrdiff_t>(index));
  WriteLinesLocked(h.file, h.lines, h.create_must_succeed);
  UnlockFile(h.file);
  if (h.ring) platform::RingDoorbell(h.file);
}

// One try of the file at index; true when it was delivered (and so left
// the queue).
bool Try(std::size_t index, int patience_ms) {
  HeldFile& h = Held()[index];
  switch (LockFileUnlessHeld(h.file, patience_ms)) {
    case LockTry::kTaken:
      DeliverTaken(index);
      return true;
    case LockTry::kHeld:
      if (patience_ms >= 0) h.holder_seen_alive = true;
      return false;
    case LockTry::kFailed:
      platform::CheckIo();
  }
  return false;
}

}  // namespace

void SendLine(const std::string& file, int node, std::string_view line, bool create_must_succeed,
              bool ring) {
  if (HeldFile* h = Find(file)) {
    h->lines.emplace_back(line);
    h->create_must_succeed = h->create_must_succeed || create_must_succeed;
    return;
  }
  switch (LockFileUnlessHeld(file, kOneLook)) {
    case LockTry::kTaken:
      WriteLinesLocked(file, {std::string(line)}, create_must_succeed);
      UnlockFile(file);
      if (ring) platform::RingDoorbell(file);
      return;
    case LockTry::kHeld:
      Held().push_back({file, node, {std::string(line)}, create_must_succeed, ring});
      return;
    case LockTry::kFailed:
      platform::CheckIo();
  }
}

void ComeBackToHeldLines() {
  for (std::size_t i = 0; i < Held().size();) {
    if (!Try(i, Held()[i].holder_seen_alive ? kOneLook : kComeBackPatienceMs)) ++i;
  }
}

bool HoldAfterHeldLines(const std::string& file, std::string_view line) {
  HeldFile* h = Find(file);
  if (h == nullptr) return false;
  h->lines.emplace_back(line);
  return true;
}

bool LinesHeld() { return !Held().empty(); }

void RetryHeldLines() {
  // Given up at once while a live holder's mark stands; a lock without one
  // (its holder died) is cleared by the stale rule.
  for (std::size_t i = 0; i < Held().size();) {
    if (!Try(i, 0)) ++i;
  }
}

void DeliverHeldLinesAtEnd() {
  if (Held().empty()) return;
  const std::int64_t give_up_at = platform::MonotonicMs() + kLeavingRetryMs;
  platform::IoResult();  // whatever failed before the end is no longer asked
  std::vector<HeldFile>& held = Held();
  for (std::size_t i = 0; i < held.size();) {
    const HeldFile& h = held[i];
    if (!AppendLinesBefore(h.file, h.lines, give_up_at)) {
      ++i;
      continue;
    }
    if (h.ring) platform::RingDoorbell(h.file);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (held.empty()) return;
  std::vector<UndeliveredLines> lost;
  for (const HeldFile& h : held) lost.push_back({h.node, h.lines.size()});
  held.clear();
  LogUndeliveredLines(lost);
}

}  // namespace qb
