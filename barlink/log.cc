/*
 * Writes events to stderr, holding back repeats of one cause within a time window and reporting
 * them later as a count. Log first writes the counts that are due and then asks Allow about the
 * new event; that order matters, because Allow keeps holding a cause back while its count is
 * untold. When no further event comes, the flush functions bring out what is still owed.
 */
#include "barlink/log.h"

#include <algorithm>
#include <cstdio>

#include "platform/waiting/clock.h"

namespace barlink {
namespace {

LogThrottle& Throttle() {
  static LogThrottle throttle;
  return throttle;
}

void Write(std::string_view event) {
  const std::string line = "barlink: " + std::string(event) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void WriteCounts(std::int64_t now_ms) {
  for (const std::string& line : Throttle().TakeCounts(now_ms)) Write(line);
}

}  // namespace

// Dropping the digits makes "node 3 lost" and "node 12 lost" one cause.
std::string LogThrottle::KeyOf(std::string_view event) {
  std::string key;
  for (const char ch : event) {
    if (ch < '0' || ch > '9') key += ch;
  }
  return key;
}

bool LogThrottle::Allow(std::string_view event, std::int64_t now_ms) {
  const std::string key = KeyOf(event);
  const auto it =
      std::find_if(causes_.begin(), causes_.end(), [&](const Cause& c) { return c.key == key; });
  if (it != causes_.end()) {
    if (now_ms - it->since < kWindowMs) {
      ++it->more;
      it->last = std::string(event);
      return false;
    }
    if (it->more == 0) {
      it->since = now_ms;
      return true;
    }
    // Its count is owed first: told by the next TakeCounts, and this event
    // with it.
    ++it->more;
    it->last = std::string(event);
    return false;
  }
  // A cause whose second is over and whose count is told makes room.
  if (causes_.size() >= kMaxCauses) {
    // Only a cause that owes no count may go, or its held-back events would vanish untold.
    const auto quiet = std::find_if(causes_.begin(), causes_.end(), [&](const Cause& c) {
      return c.more == 0 && now_ms - c.since >= kWindowMs;
    });
    if (quiet == causes_.end()) {
      // The first event without a slot starts the window for the shared count, so TakeCounts need
      // not reset the time.
      if (others_++ == 0) othersSince_ = now_ms;
      return false;
    }
    causes_.erase(quiet);
  }
  causes_.push_back({key, {}, now_ms, 0});
  return true;
}

// A negative time takes all counts, whatever their age. Of five like events in one window the
// first was written, and the rest become "4 more like: " with the newest one's full text.
std::vector<std::string> LogThrottle::TakeCounts(std::int64_t now_ms) {
  std::vector<std::string> lines;
  const bool all = now_ms < 0;
  for (Cause& c : causes_) {
    if (c.more == 0 || (!all && now_ms - c.since < kWindowMs)) continue;
    lines.push_back(std::to_string(c.more) + " more like: " + c.last);
    c.more = 0;
    c.since = now_ms;  // its next line waits for the next second
  }
  if (others_ > 0 && (all || now_ms - othersSince_ >= kWindowMs)) {
    lines.push_back(std::to_string(others_) + " more lines of other causes");
    others_ = 0;
  }
  return lines;
}

void Log(std::string_view event) {
  const std::int64_t now = platform::MonotonicMs();
  WriteCounts(now);
  if (Throttle().Allow(event, now)) Write(event);
}

void FlushLogCounts(std::int64_t now_ms) { WriteCounts(now_ms); }
void FlushAllLogCounts() { WriteCounts(-1); }

}  // namespace barlink
