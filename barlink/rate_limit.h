// The cap on what one remote board may send: a token bucket per board that
// fills at `rate` lines a second up to `burst`. Each line takes a token; a
// line that finds none is dropped and counted, and the counts are handed to
// the log once a second, so a flood costs one log line a second per board.
//
// A line may say when its board sent it (its "sent" time, the sender's
// clock): a bucket then also fills by the time between one line's sent time
// and the next, whichever of the two is more. A backlog the broker kept for
// this link while it was away comes at once, but its board sent it at the
// network's pace, and so it passes whole. What a board may claim is
// bounded: the inbound filter passes only sent times within the age limit
// (and a minute ahead), and a board's sent time never goes back, so a board
// that lies about it sends at most twice the rate, and the backlog of one
// age limit at once.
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

  // At most this many boards are followed at once; a line of one more
  // board is refused until some are forgotten.
  static constexpr std::size_t kMaxBoards = 1024;

  // Whether a line of the board may pass at now_ms (a monotonic clock);
  // sent_ms is the time the board says it sent it (Unix milliseconds), 0
  // when it says none.
  bool Allow(std::string_view board, std::int64_t now_ms, std::int64_t sent_ms = 0);

  struct Excess {
    std::string board;
    int dropped = 0;
  };
  // The boards whose lines were dropped since the last call, and how many.
  std::vector<Excess> TakeExcess();

  // Forgets the boards whose buckets are full again and whose last sent
  // time is before sent_floor_ms (they cost nothing to make anew: a sent
  // time that old is refused anyway), so a stream of made-up board ids
  // cannot grow the table.
  void Forget(std::int64_t now_ms, std::int64_t sent_floor_ms = 0);

  int rate() const { return rate_; }

 private:
  struct Bucket {
    double tokens = 0;
    std::int64_t at_ms = 0;
    std::int64_t sent_ms = 0;  // the latest sent time the board gave
    int dropped = 0;
  };
  void Fill(Bucket& bucket, std::int64_t now_ms, std::int64_t sent_ms) const;

  int rate_;
  int burst_;
  std::map<std::string, Bucket, std::less<>> buckets_;
};

}  // namespace barlink
