/*
 * Judges each message from the broker by its topic, its payload and what earlier messages left
 * behind. The sender in the topic is the measure: a roster or line whose payload claims another
 * board is dropped. Lines then pass the repeat, sequence, clock, rate and age checks in that
 * order, over state kept between calls. Remembered feeds the same ids and sequences without
 * judging anything.
 */
#include "barlink/inbound.h"

#include "barlink/link_config.h"

namespace barlink {
InboundFilter::InboundFilter(const Topics& topics, std::string_view own_board, int max_age_seconds,
                             int rate, int burst)
    : topics_(topics),
      own_(own_board),
      max_age_(max_age_seconds),
      rate_(rate, burst),
      seen_(kRememberedIds) {}

// Bytes outside a-z, 0-9, _ and - become '?', so a foreign text cannot bring line ends into the
// log: "Ann 1" gives "?nn?1".
std::string LogWord(std::string_view word) {
  std::string out(word.substr(0, 32));
  for (char& ch : out) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
    if (!ok) ch = '?';
  }
  return out.empty() ? std::string("?") : out;
}

Inbound InboundFilter::Take(std::string_view topic, std::string_view payload,
                            std::int64_t now_seconds, std::int64_t now_ms) {
  Inbound in;
  const TopicOf of = topics_.Parse(topic);
  if (of.kind == TopicKind::kOther) return in;
  in.board = of.sender;
  if (of.sender == own_) return in;
  const auto drop = [&](std::string why) {
    in.kind = Inbound::Kind::kDropped;
    in.board = LogWord(in.board);
    in.why = std::move(why);
    return in;
  };
  if (!ValidBoardId(of.sender)) return drop("its topic names no board id");

  if (of.kind == TopicKind::kWho) {
    // An empty retained message: the board's roster is cleared.
    if (payload.empty()) {
      in.kind = Inbound::Kind::kRosterGone;
      return in;
    }
    Decoded<RosterMessage> roster = DecodeRoster(payload);
    if (!roster.message) return drop(roster.why);
    if (roster.message->board != of.sender) {
      return drop("its roster claims to be board " + LogWord(roster.message->board));
    }
    in.kind = Inbound::Kind::kRoster;
    in.roster = std::move(*roster.message);
    return in;
  }

  Decoded<LineMessage> line = DecodeLine(payload);
  if (!line.message) return drop(line.why);
  LineMessage& message = *line.message;
  if (message.board != of.sender) {
    return drop("its line claims to be board " + LogWord(message.board));
  }
  const bool whisper = message.kind == LineKind::kWhisper;
  if (whisper != (of.kind == TopicKind::kWhisper)) {
    return drop(whisper ? "a whisper among its lines"
                        : "a line that is no whisper on the whisper topic");
  }
  // Checked before the sequence and the rate, so a second copy touches neither.
  if (seen_.Contains(message.id)) return in;  // a repeat
  // The gap stays in the result even when a later check drops the line.
  if (!whisper) in.gap = sequence_.See(of.sender, message.epoch, message.seq);
  if (message.time > now_seconds + kMaxAheadSeconds) {
    return drop("a line dated " + std::to_string(message.time - now_seconds) +
                " seconds ahead of this board's clock");
  }
  // The time the board says it sent the line counts only within what could
  // be true: not before the age limit, at most a minute ahead.
  const std::int64_t now_wall_ms = now_seconds * 1000;
  std::int64_t sent = message.sentMs;
  // With a max_age_ of 600 and a minute ahead, times from 660 s ago to 60 s ahead are kept; others
  // become 0.
  if (sent < now_wall_ms - (std::int64_t{max_age_} + kMaxAheadSeconds) * 1000 ||
      sent > now_wall_ms + kMaxAheadSeconds * 1000) {
    sent = 0;
  }
  if (!rate_.Allow(of.sender, now_ms, sent)) {
    in.kind = Inbound::Kind::kRateLimited;
    return in;
  }
  // Noted only past the rate check, so a rate-limited line's next copy is no repeat; a line too
  // old is noted.
  static_cast<void>(seen_.Add(message.id));
  if (message.time < now_seconds - max_age_) {
    in.kind = Inbound::Kind::kTooOld;
    return in;
  }
  in.kind = Inbound::Kind::kLine;
  in.line = std::move(message);
  return in;
}

void InboundFilter::Forget(std::int64_t now_seconds, std::int64_t now_ms) {
  // The second value is the earliest sent time Take lets through, in milliseconds.
  rate_.Forget(now_ms, (now_seconds - max_age_ - kMaxAheadSeconds) * 1000);
}

void InboundFilter::Remembered(std::string_view id, std::string_view board, std::string_view epoch,
                               std::int64_t seq) {
  static_cast<void>(seen_.Add(id));
  static_cast<void>(sequence_.See(board, epoch, seq));
}

}  // namespace barlink
