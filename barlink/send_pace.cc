/*
 * A token bucket filled lazily: Take and Wait first credit the time since the last call, then
 * compare the balance with one whole line.
 */
#include "barlink/send_pace.h"

#include <algorithm>
#include <cmath>

namespace barlink {

SendPace::SendPace(int rate, int burst)
    : rate_(std::max(rate, 1) / 1000.0), burst_(std::max(burst - 1, 1)) {}

void SendPace::Fill(std::int64_t now_ms) {
  if (atMs_ >= 0 && now_ms > atMs_) {
    tokens_ = std::min(burst_, tokens_ + static_cast<double>(now_ms - atMs_) * rate_);
  }
  if (atMs_ < 0 || now_ms > atMs_) atMs_ = now_ms;
}

bool SendPace::Take(std::int64_t now_ms) {
  Fill(now_ms);
  if (tokens_ < 1.0) return false;
  tokens_ -= 1.0;
  return true;
}

std::int64_t SendPace::Wait(std::int64_t now_ms) {
  Fill(now_ms);
  if (tokens_ >= 1.0) return 0;
  // Rounded up so that the turn has come by then: at rate 3 an empty bucket gives 333.3, so 334
  // ms.
  return static_cast<std::int64_t>(std::ceil((1.0 - tokens_) / rate_));
}

}  // namespace barlink
