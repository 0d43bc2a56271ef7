// What the link does with a message the broker hands it, decided before
// anything touches a file: the topic names the sender; the link's own
// messages are ignored; a board over its rate has the excess dropped; the
// payload must decode and name the board of its topic (else it is an
// impostor); a line seen before is a repeat; a line dated more than a
// minute ahead of this board's clock is refused (a sender's clock may be a
// little off, never that much); a line older than the age limit would
// mislead and is dropped. The numbers of a board's lines are followed, so a
// line the broker lost shows as a gap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "barlink/line_sequence.h"
#include "barlink/rate_limit.h"
#include "barlink/recent_ids.h"
#include "barlink/topics.h"
#include "barlink/wire_format.h"

namespace barlink {

struct Inbound {
  enum class Kind {
    kLine,         // show it: line
    kRoster,       // the sender's players: roster
    kRosterGone,   // the sender's roster was cleared
    kIgnored,      // ours, a repeat, or no topic of ours: nothing to say
    kRateLimited,  // counted in the rate limit's excess
    kTooOld,       // older than the age limit
    kDropped,      // refused: why
  };
  Kind kind = Kind::kIgnored;
  std::string board;  // the sender, as the topic names it (checked for kLine..kDropped)
  std::string why;
  LineMessage line;
  RosterMessage roster;
  // The board's lines that never came before this one (any kind of a
  // line of the lines topic that decoded).
  std::optional<SequenceGap> gap;
};

// A line may be dated this far ahead of the receiver's clock.
inline constexpr std::int64_t kMaxAheadSeconds = 60;

class InboundFilter {
 public:
  InboundFilter(const Topics& topics, std::string_view own_board, int max_age_seconds, int rate,
                int burst);

  // now_seconds: Unix time; now_ms: a monotonic clock.
  Inbound Take(std::string_view topic, std::string_view payload, std::int64_t now_seconds,
               std::int64_t now_ms);

  RateLimit& rateLimit() { return rate_; }
  // Forgets what the rate limit need not keep at now (see RateLimit::Forget).
  void Forget(std::int64_t now_seconds, std::int64_t now_ms);
  // A line delivered by an earlier run of the link (BARLINK.GOT): a repeat
  // of it is dropped, and its board's numbers go on from it.
  void Remembered(std::string_view id, std::string_view board, std::string_view epoch,
                  std::int64_t seq);

 private:
  const Topics& topics_;
  std::string own_;
  int max_age_;
  RateLimit rate_;
  RecentIds seen_;
  LineSequence sequence_;
};

// Enough for every line of a busy network over many minutes; the repeats of
// at-least-once delivery come within seconds, or right after a restart.
inline constexpr std::size_t kRememberedIds = 4096;

// A topic level or id made fit for a log line: what is not [a-z0-9_-]
// becomes '?', cut to 32.
std::string LogWord(std::string_view word);

}  // namespace barlink
