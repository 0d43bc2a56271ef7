/*
 * Keeps a token bucket for each board it follows. Allow fills the bucket for the time gone by,
 * then takes a token or counts a drop. TakeExcess sets those counts back to zero, and Forget needs
 * that: it keeps a bucket with drops not yet taken.
 */
#include "barlink/rate_limit.h"

#include <algorithm>

namespace barlink {

void RateLimit::Fill(Bucket& bucket, std::int64_t now_ms, std::int64_t sent_ms) const {
  std::int64_t elapsed = std::max<std::int64_t>(now_ms - bucket.at_ms, 0);
  // At a rate of 5, two lines sent 200 ms apart but arriving together still earn 200 * 5 / 1000 =
  // 1 token.
  if (sent_ms > 0 && bucket.sent_ms > 0) elapsed = std::max(elapsed, sent_ms - bucket.sent_ms);
  bucket.sent_ms = std::max(bucket.sent_ms, sent_ms);
  bucket.tokens =
      std::min<double>(burst_, bucket.tokens + static_cast<double>(elapsed) * rate_ / 1000.0);
  bucket.at_ms = now_ms;
}

bool RateLimit::Allow(std::string_view board, std::int64_t now_ms, std::int64_t sent_ms) {
  auto it = buckets_.find(board);
  if (it == buckets_.end()) {
    // No bucket exists here to count the drop in, so TakeExcess does not tell of it.
    if (buckets_.size() >= kMaxBoards) return false;
    it = buckets_
             .emplace(std::string(board), Bucket{static_cast<double>(burst_), now_ms, sent_ms, 0})
             .first;
  }
  Bucket& bucket = it->second;
  Fill(bucket, now_ms, sent_ms);
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
    return true;
  }
  ++bucket.dropped;
  return false;
}

std::vector<RateLimit::Excess> RateLimit::TakeExcess() {
  std::vector<Excess> excess;
  for (auto& [board, bucket] : buckets_) {
    if (bucket.dropped == 0) continue;
    excess.push_back({board, bucket.dropped});
    bucket.dropped = 0;
  }
  return excess;
}

void RateLimit::Forget(std::int64_t now_ms, std::int64_t sent_floor_ms) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    Fill(it->second, now_ms, 0);
    if (it->second.dropped == 0 && it->second.tokens >= burst_ &&
        it->second.sent_ms <= sent_floor_ms) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace barlink
