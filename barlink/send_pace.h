// The pace at which the link sends this board's lines: the network's rate
// limit (rate_limit lines a second, bursts of rate_burst), which every board
// of a network states alike and every receiver applies to each board. A
// backlog goes out at that pace, oldest first, so no receiver drops any of
// it. The bucket holds one line less than the burst (when the burst allows
// it): the spare line covers the rounding of the millisecond times the
// receivers measure the pace by. It starts empty: a link restarted at once
// may not send a second burst on top of the one its last run just sent,
// which the receivers' buckets have not made up for yet.
#pragma once

#include <cstdint>

namespace barlink {

class SendPace {
 public:
  SendPace(int rate, int burst);

  // Takes one line's turn at now_ms (a monotonic clock); false when the
  // pace allows none yet.
  bool Take(std::int64_t now_ms);
  // The milliseconds from now_ms until the next line's turn (0: now).
  std::int64_t Wait(std::int64_t now_ms);

 private:
  void Fill(std::int64_t now_ms);

  double rate_;  // lines a millisecond
  double burst_;
  double tokens_ = 0;
  std::int64_t atMs_ = -1;
};

}  // namespace barlink
