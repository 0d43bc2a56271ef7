// The link's log: one line on standard error per event a sysop should know
// about, each beginning "barlink: ". A cause that repeats is written once a
// second at most: the event's text with its digits left out is its cause,
// so lines that differ only in a count or a port are one cause. What a
// cause had beyond its one line in a second is told once that second is
// over, as one line: "barlink: 41 more like: dropped a line of the outbox:
// it is no record". A flood of junk costs the log a line or two a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace barlink {

void Log(std::string_view event);
// Writes the counts whose second is over (all of them with now_ms < 0, at
// the end); the link's loop calls it at every tick, the exit chain last.
void FlushLogCounts(std::int64_t now_ms);
void FlushAllLogCounts();

// The throttle behind Log, on a clock of its caller's.
class LogThrottle {
 public:
  // Causes followed at once; an event of a cause beyond them, while every
  // one has a line in its second, is counted among "other causes".
  static constexpr std::size_t kMaxCauses = 64;
  static constexpr std::int64_t kWindowMs = 1000;

  // Whether the event is written now; else it is counted.
  [[nodiscard]] bool Allow(std::string_view event, std::int64_t now_ms);
  // The lines of the counts whose second is over at now_ms (all with
  // now_ms < 0), without "barlink: ".
  std::vector<std::string> TakeCounts(std::int64_t now_ms);

 private:
  struct Cause {
    std::string key;
    std::string last;  // the last event counted: the count's line names it
    std::int64_t since = 0;
    std::size_t more = 0;
  };
  static std::string KeyOf(std::string_view event);

  std::vector<Cause> causes_;
  std::size_t others_ = 0;
  std::int64_t othersSince_ = 0;
};

}  // namespace barlink
