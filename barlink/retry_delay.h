// The wait before each try to reach the broker, for every path that tries
// again: a failed connect, a refusal, a lost connection. The first try after
// the start, or after a good connection ended, is at once; after that the
// waits double from one second up to the ceiling (reconnect_max, 60 s by
// default), each shortened by a random part of up to a quarter, so that the
// boards that lost one broker together do not all come back in the same
// instant. A connection is good once it has held kSteadyMs: one the broker
// ends at once (another link with the board's id took the session over)
// goes on doubling, so two links that push each other off cannot hammer
// the broker. The count saturates and the arithmetic is 64-bit: a link
// refused for weeks waits at most the ceiling, never less than three
// quarters of it.
#pragma once

#include <cstdint>
#include <optional>

namespace barlink {

class RetryDelay {
 public:
  static constexpr std::int64_t kFirstMs = 1000;
  static constexpr std::int64_t kSteadyMs = 10000;

  // ceiling_ms below 1 counts as 1; seed picks the jitter's sequence.
  RetryDelay(std::int64_t ceiling_ms, std::uint64_t seed);

  // The wait before the next try, asked at now_ms (a monotonic clock) when
  // a try has failed or a connection has ended: 0 for the first try.
  std::int64_t Next(std::int64_t now_ms);
  // The broker took the session at now_ms.
  void Connected(std::int64_t now_ms);

  std::int64_t ceiling_ms() const { return ceilingMs_; }

 private:
  std::int64_t Doubled() const;
  std::uint64_t Random();

  std::int64_t ceilingMs_;
  std::uint64_t state_;
  int tries_ = 0;  // since the last good connection, saturated
  std::optional<std::int64_t> connectedMs_;
};

}  // namespace barlink
