#include "barlink/retry_delay.h"

#include <algorithm>

namespace barlink {
namespace {

// Past this many doublings every wait is the ceiling whatever it is.
constexpr int kMaxDoublings = 62;

}  // namespace

RetryDelay::RetryDelay(std::int64_t ceiling_ms, std::uint64_t seed)
    : ceilingMs_(std::max<std::int64_t>(ceiling_ms, 1)), state_(seed) {}

std::int64_t RetryDelay::Next(std::int64_t now_ms) {
  if (connectedMs_ && now_ms - *connectedMs_ >= kSteadyMs) tries_ = 0;
  connectedMs_.reset();
  const std::int64_t base = Doubled();
  if (tries_ <= kMaxDoublings) ++tries_;
  if (base == 0) return 0;
  const auto jitter =
      static_cast<std::int64_t>(Random() % static_cast<std::uint64_t>(base / 4 + 1));
  return base - jitter;
}

void RetryDelay::Connected(std::int64_t now_ms) { connectedMs_ = now_ms; }

// The wait before try number tries_ (0: at once), before the jitter.
std::int64_t RetryDelay::Doubled() const {
  if (tries_ == 0) return 0;
  const std::int64_t first = std::min(kFirstMs, ceilingMs_);
  const int doublings = tries_ - 1;
  if (doublings >= kMaxDoublings || first > (ceilingMs_ >> doublings)) return ceilingMs_;
  return std::min(first << doublings, ceilingMs_);
}

// splitmix64: small, and good enough to spread the boards' tries.
std::uint64_t RetryDelay::Random() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace barlink
