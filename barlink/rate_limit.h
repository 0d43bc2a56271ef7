// The cap on what one remote board may send: a token bucket per board that
// fills at `rate` lines a second up to `burst`. Each line takes a token; a
// line that finds none is dropped and counted, and the counts are handed to
// the log once a second, so a flood costs one log line a second per board.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace barlink {

class RateLimit {
 public:
  RateLimit(int rate, int burst) : rate_(rate), burst_(burst) {}

  // Whether a line of the board may pass at now_ms (a monotonic clock).
  bool Allow(std::string_view board, std::int64_t now_ms);

  struct Excess {
    std::string board;
    int dropped = 0;
  };
  // The boards whose lines were dropped since the last call, and how many.
  std::vector<Excess> TakeExcess();

  // Forgets the boards whose buckets are full again (they cost nothing to
  // make anew), so a stream of made-up board ids cannot grow the table.
  void Forget(std::int64_t now_ms);

  int rate() const { return rate_; }

 private:
  struct Bucket {
    double tokens = 0;
    std::int64_t at_ms = 0;
    int dropped = 0;
  };
  void Fill(Bucket& bucket, std::int64_t now_ms) const;

  int rate_;
  int burst_;
  std::map<std::string, Bucket, std::less<>> buckets_;
};

}  // namespace barlink
