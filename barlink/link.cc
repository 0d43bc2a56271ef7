#include "barlink/link.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

#include "barlink/delivery.h"
#include "barlink/known_boards.h"
#include "barlink/link_files.h"
#include "barlink/log.h"
#include "barlink/own_roster.h"
#include "barlink/whisper_refusal.h"
#include "common/file_presence.h"
#include "common/strings.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"
#include "platform/waiting/service_wait.h"
#include "platform/waiting/signals.h"

namespace barlink {
namespace {

// The loop's timer: the session's keep-alive, the rate limit's log, the
// outbox's look for lines that rang no bell (nodes of another machine), and
// the next attempt to reach the broker.
constexpr int kTickMs = 1000;
// How often the board's players are looked at besides at each ring.
constexpr int kRosterCheckMs = 5000;
// How long a stop waits for the broker to take the cleared roster: a
// broker on a working line answers in milliseconds, and a service stop must
// see the link end within a second even when the broker answers nothing (the
// rest of the stop gives every lock wait up and writes without waiting).
// The clearing is on its way by then: a broker that was only slow still
// takes it, ahead of the disconnect.
constexpr int kStopWaitMs = 500;
// Lines handed to the library and not yet taken by the broker: a long
// backlog goes out in steps of this many, so the link's memory stays small.
constexpr std::size_t kMaxInFlight = 100;
// The outbox's lines looked at in one step: those going out, and those
// dropped for their age, which take no turn of the pace.
constexpr std::size_t kReadWindow = 500;
// While lines are out with the broker, the outbox is rewritten at most this
// often (each rewrite copies what is left of it).
constexpr std::int64_t kTrimEveryMs = 100;
// The list of remote players is rewritten at most this often, so a board
// that sends roster after roster costs the disk little; the latest counts.
constexpr std::int64_t kRosterWriteEveryMs = 250;
// A board whose messages are refused gets this many log lines a second at
// most (a burst of ten); the rest are counted into the next line.
constexpr int kDropLogsPerSecond = 1;
constexpr int kDropLogBurst = 10;

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The wall clock in milliseconds: the time a line is sent, by which the
// receivers measure this board's pace.
std::int64_t UnixNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Lines(std::size_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

// Each link's own jitter, so boards that lost one broker together spread
// their tries.
std::uint64_t JitterSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

Link::Link(const LinkConfig& config, const std::string& password)
    : config_(config),
      topics_(config.network, config.boardId),
      session_(config, password, topics_.Who(config.boardId), *this),
      inbound_(topics_, config.boardId, config.maxAgeSeconds, config.rateLimit, config.rateBurst),
      dropLogs_(kDropLogsPerSecond, kDropLogBurst),
      gate_(config.boards),
      gapLogs_(kDropLogsPerSecond, kDropLogBurst),
      pace_(config.rateLimit, config.rateBurst),
      delivered_(kRememberedIds),
      deliveries_(delivered_),
      retry_(std::int64_t{config.reconnectMaxSeconds} * 1000, JitterSeed()) {}

int Link::Run() {
  std::string error;
  if (!session_.Prepare(error)) {
    Log(error);
    return 2;
  }
  pins_.Load(config_.boardId, config_.boardName);
  (void)gate_.Reload();
  // What an earlier run left in the list of remote players may be stale:
  // the boards tell their lists anew once the link is connected.
  WriteRemoteRoster();
  LoadState();
  const platform::Handle bell = platform::OpenDoorbell(OutboxFileName());
  std::int64_t next_tick = platform::MonotonicMs();
  std::int64_t next_roster = next_tick + kRosterCheckMs;
  nextAttemptMs_ = next_tick + retry_.Next(next_tick);  // the first try: at once
  while (!platform::StopRequested()) {
    std::int64_t now = platform::MonotonicMs();
    if (state_ == State::kAway && now >= nextAttemptMs_) TryConnect(now);
    now = platform::MonotonicMs();
    if (now >= next_tick) {
      Tick(now);
      next_tick = now + kTickMs;
    }
    if (now >= next_roster) {
      if (state_ == State::kConnected) CheckOwnRoster();
      next_roster = now + kRosterCheckMs;
    }
    if (trimDue_ && (inFlight_.empty() || now - lastTrimMs_ >= kTrimEveryMs)) {
      TrimOutbox();
      lastTrimMs_ = now;
    }
    if (rosterDirty_ && now - lastRosterWriteMs_ >= kRosterWriteEveryMs) {
      WriteRemoteRoster();
      lastRosterWriteMs_ = now;
    }
    if (session_.WantWrite()) session_.Write();

    std::int64_t until = next_tick;
    if (trimDue_) until = std::min(until, lastTrimMs_ + kTrimEveryMs);
    if (rosterDirty_) until = std::min(until, lastRosterWriteMs_ + kRosterWriteEveryMs);
    if (state_ == State::kAway) until = std::min(until, nextAttemptMs_);
    if (HoldingLines()) until = std::min(until, now + kHeldRetryMs);
    if (backlog_ && state_ == State::kConnected && inFlight_.size() <= kMaxInFlight / 2) {
      until = std::min(until, now + pace_.Wait(now));
    }
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(until - now, 0, kTickMs));
    const platform::Woken woken =
        platform::WaitForEvents(session_.Socket(), session_.WantWrite(), bell, timeout);
    if (woken.brokerReadable) session_.Read();
    if (woken.brokerWritable) session_.Write();
    if (HoldingLines()) RetryHeldDeliveries();
    if (sendDue_ && state_ == State::kConnected) {
      sendDue_ = false;
      if (SubscribeAll()) {
        CheckOwnRoster();
        PumpOutbox(true);
      }
    }
    // The next step of a backlog: at its turn of the pace, once the broker
    // has taken half the last step.
    if (backlog_ && state_ == State::kConnected && inFlight_.size() <= kMaxInFlight / 2 &&
        pace_.Wait(platform::MonotonicMs()) == 0) {
      PumpOutbox(false);
    }
    if (woken.bell) {
      platform::DrainDoorbell(bell);
      if (state_ == State::kConnected) {
        PumpOutbox(false);
        CheckOwnRoster();
      }
    }
  }
  Stop();
  return 0;
}

void Link::TryConnect(std::int64_t now_ms) {
  std::string reason;
  if (session_.Connect(reason)) {
    state_ = State::kConnecting;
    return;
  }
  Unreachable(reason);
  nextAttemptMs_ = now_ms + retry_.Next(now_ms);
}

void Link::Unreachable(const std::string& reason) {
  LogCause("cannot reach the broker " + config_.brokerHost + ":" +
           std::to_string(BrokerPort(config_)) + " (" + reason + ")");
}

// A broker that cannot be had is logged once per cause, not at every try:
// a refused password is one line however long the sysop takes to mend it.
void Link::LogCause(const std::string& line) {
  if (line == causeLogged_) return;
  causeLogged_ = line;
  Log(line);
}

void Link::RetryLater() {
  state_ = State::kAway;
  const std::int64_t now = platform::MonotonicMs();
  nextAttemptMs_ = now + retry_.Next(now);
}

void Link::OnConnected() {
  state_ = State::kConnected;
  causeLogged_.clear();  // the next outage is logged anew
  retry_.Connected(platform::MonotonicMs());
  Log("connected to " + config_.brokerHost + ":" + std::to_string(BrokerPort(config_)));
  publishedPlayers_.reset();
  // The subscriptions, the roster and the lines go out once the library is
  // out of its callback: behind the lines it sends again from before the
  // outage, so the board's lines keep their order, and where a failure may
  // end the session.
  sendDue_ = true;
}

// The whispers last: once the broker has that subscription, it has all. A
// subscription that cannot be made ends the session, to be tried again: a
// link that hears nothing would be linked in name only.
bool Link::SubscribeAll() {
  for (const std::string& pattern : {topics_.AllLines(), topics_.AllWho(), topics_.OwnWhispers()}) {
    std::string reason;
    if (session_.Subscribe(pattern, reason)) continue;
    LogCause("cannot subscribe to " + pattern + " (" + reason + ")");
    std::string unsent;
    if (!session_.Disconnect(unsent))
      Log("cannot end the session with the broker (" + unsent + ")");
    RetryLater();
    return false;
  }
  return true;
}

void Link::OnRefused(const std::string& reason) {
  LogCause("the broker refused the link (" + reason + ")");
  RetryLater();
}

void Link::OnLost(const std::string& reason) {
  const State was = state_;
  if (was == State::kAway) return;  // told already
  RetryLater();
  if (was == State::kConnected) {
    Log("lost the broker (" + reason + ")");
  } else if (was == State::kConnecting) {
    Unreachable(reason);
  }
}

void Link::OnSubscriptionRefused(const std::string& pattern) {
  Log("the broker refused the subscription to " + pattern + " (see its ACL)");
}

// A publication that cannot be queued is logged once per cause; what it
// carried waits for the next try.
int Link::Publish(const std::string& topic, std::string_view payload, bool retain) {
  std::string reason;
  const int mid = session_.Publish(topic, payload, retain, reason);
  if (mid >= 0) {
    publishError_.clear();
    return mid;
  }
  if (reason != publishError_) Log("cannot publish to " + topic + " (" + reason + ")");
  publishError_ = reason;
  return -1;
}

void Link::OnMessage(std::string_view topic, std::string_view payload) {
  // A board outside `boards =` is heard no further, whatever it sends.
  const TopicOf of = topics_.Parse(topic);
  if (of.kind != TopicKind::kOther && of.sender != config_.boardId && !gate_.Admits(of.sender)) {
    return;
  }
  const std::int64_t now_ms = platform::MonotonicMs();
  Inbound in = inbound_.Take(topic, payload, UnixNow(), now_ms);
  if (in.gap) LogGap(in.board, *in.gap);
  switch (in.kind) {
    case Inbound::Kind::kLine: {
      if (!gate_.Hears(in.line.board, in.line.name)) break;
      // A board is shown with the name pinned to its id, never the one
      // its message gives.
      in.line.boardName = pins_.Shown(in.line.board, in.line.boardName);
      // Each mailbox's append is noted before the broker is told it has
      // the line (the session sends the acknowledgement once this callback
      // is over), so a link killed in between hands the copy the broker
      // gives it again only to the nodes that lack it.
      Deliver(in.line);
      // His left notice takes him off the list at once; his board's next
      // roster would tell it later.
      if (in.line.kind == LineKind::kLeft && roster_.Leave(in.board, in.line.name)) {
        rosterDirty_ = true;
      }
      break;
    }
    case Inbound::Kind::kRoster:
      in.roster.boardName = pins_.Shown(in.roster.board, in.roster.boardName);
      if (!roster_.Set(in.roster)) {
        Log("dropped a message from " + in.board + ": more than " +
            std::to_string(RemoteRoster::kMaxBoards) + " boards are linked");
      }
      rosterDirty_ = true;
      break;
    case Inbound::Kind::kRosterGone:
      // Its players stay listed for a grace period, so a link that is back
      // at once flips nobody; Tick forgets them after it.
      roster_.Gone(in.board, now_ms);
      break;
    case Inbound::Kind::kDropped:
      if (dropLogs_.Allow(in.board, now_ms)) {
        Log("dropped a message from " + in.board + ": " + in.why);
      }
      break;
    case Inbound::Kind::kTooOld:
      ++tooOldIn_;
      break;
    case Inbound::Kind::kIgnored:
    case Inbound::Kind::kRateLimited:
      break;
  }
}

void Link::OnPublished(int mid) {
  if (mid == clearMid_) clearDone_ = true;
  const auto it = inFlight_.find(mid);
  if (it == inFlight_.end()) return;
  if (it->second < handled_.size()) handled_[it->second] = true;
  inFlight_.erase(it);
  trimDue_ = true;
}

void Link::Tick(std::int64_t now_ms) {
  FlushLogCounts(now_ms);
  if (session_.open()) session_.Tick();
  for (const RateLimit::Excess& excess : inbound_.rateLimit().TakeExcess()) {
    Log("board " + excess.board + " sent more than " + std::to_string(config_.rateLimit) +
        " lines a second: " + std::to_string(excess.dropped) + " dropped");
  }
  inbound_.Forget(UnixNow(), now_ms);
  for (const RateLimit::Excess& excess : dropLogs_.TakeExcess()) {
    Log("dropped " + std::to_string(excess.dropped) + " more messages from " + excess.board);
  }
  dropLogs_.Forget(now_ms);
  // The mute list is read again when it changed: a mute holds within a tick.
  if (gate_.Reload()) rosterDirty_ = true;
  for (const RateLimit::Excess& excess : gapLogs_.TakeExcess()) {
    Log(std::to_string(excess.dropped) + " more gaps in the lines of board " + excess.board);
  }
  gapLogs_.Forget(now_ms);
  if (roster_.Expire(now_ms)) rosterDirty_ = true;
  if (tooOldIn_ > 0) {
    Log("dropped " + Lines(static_cast<std::size_t>(tooOldIn_)) + " older than " +
        std::to_string(config_.maxAgeSeconds) + " seconds");
    tooOldIn_ = 0;
  }
  // Nodes on another machine ring no bell of ours.
  if (state_ == State::kConnected && qb::FileExists(OutboxFileName())) PumpOutbox(false);
}

// The numbering of the outbox as an earlier run left it, and the ids an
// earlier run delivered, so the broker's copies of them are dropped.
void Link::LoadState() {
  std::string error;
  if (!numbers_.Load(error)) LogStateError("cannot read the outbox's numbers: " + error);
  std::vector<NotedLine> delivered;
  std::string ids_error;
  if (!delivered_.Load(delivered, ids_error)) {
    LogStateError("cannot read the lines delivered: " + ids_error);
  }
  for (const NotedLine& noted : delivered) {
    const DeliveredId& entry = noted.line;
    if (noted.done) {
      inbound_.Remembered(entry.id, entry.board, entry.epoch, entry.seq);
    } else {
      deliveries_.Served(entry.id, noted.nodes);
    }
  }
}

// Before the first record is numbered: the numbers go on from any record
// numbered in the outbox's first lines (the link numbers them in order from
// the front), which a link killed before it kept its numbers left there.
// False while the outbox cannot be read; nothing is numbered until it is.
bool Link::RaiseNumbersFromOutbox() {
  if (numbersRaised_) return true;
  std::vector<std::string> lines;
  std::size_t total = 0;
  std::string error;
  if (!ReadOutbox(0, kReadWindow, lines, total, error)) {
    if (error != outboxError_) Log("cannot read the outbox: " + error);
    outboxError_ = error;
    return false;
  }
  for (const std::string& text : lines) {
    const std::optional<OutboxRecord> record = ParseOutboxRecord(text);
    if (record && record->number > 0) numbers_.Raise(record->kind, record->number);
  }
  numbersRaised_ = true;
  return true;
}

void Link::LogStateError(const std::string& error) {
  if (error != stateError_) Log(error);
  stateError_ = error;
}

// The outbox's lines in order, oldest first: each record goes out at its
// turn of the network's pace. A record not sent yet is first given its
// number, in the outbox itself, so that a link that dies before the broker
// has it sends it again under the same id; one that waited longer than the
// age limit before it got a number is dropped instead (a numbered one is
// always sent: the receivers judge its age).
void Link::PumpOutbox(bool after_outage) {
  if (!RaiseNumbersFromOutbox()) {
    backlog_ = true;
    return;
  }
  std::vector<std::string> lines;
  std::size_t total = 0;
  std::string error;
  if (!ReadOutbox(handled_.size(), kReadWindow, lines, total, error)) {
    if (error != outboxError_) Log("cannot read the outbox: " + error);
    outboxError_ = error;
    return;
  }
  outboxError_.clear();
  // Fewer lines than this run has taken up: the outbox was removed behind
  // the link's back (the board unlinked); what it held is gone.
  if (total < handled_.size()) {
    handled_.clear();
    inFlight_.clear();
    backlog_ = true;
    return;
  }
  const std::size_t waiting = total - handled_.size();
  if (after_outage && waiting > 0) Log("queued " + Lines(waiting) + " while the broker is away");
  const std::int64_t now = UnixNow();
  const std::int64_t now_ms = platform::MonotonicMs();
  std::size_t room = kMaxInFlight - std::min(kMaxInFlight, inFlight_.size());
  const std::size_t first = handled_.size();
  // What goes out now, and the lines given their numbers.
  std::vector<std::pair<std::size_t, OutboxRecord>> sending;
  std::vector<std::string> block;
  std::size_t numbered_to = 0;  // past the last line numbered now, from first
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::optional<OutboxRecord> record = ParseOutboxRecord(lines[k]);
    if (!record) {
      Log("dropped a line of the outbox: it is no record");
      handled_.push_back(true);
    } else if (record->number == 0 && now - record->seconds > config_.maxAgeSeconds) {
      ++tooOldOut_;
      handled_.push_back(true);
    } else {
      LogTooOld();
      if (room == 0 || !pace_.Take(now_ms)) break;
      --room;
      if (record->number == 0) {
        record->number = numbers_.Take(record->kind);
        lines[k] = NumberedRecordLine(lines[k], record->number);
        numbered_to = k + 1;
      }
      handled_.push_back(false);
      sending.emplace_back(first + k, std::move(*record));
    }
    trimDue_ = trimDue_ || handled_.back();
  }
  if (handled_.size() == total) LogTooOld();
  if (numbered_to > 0) {
    block.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(numbered_to));
    if (!NumberRecords(first, block)) {
      // Not sent without their numbers kept: they wait for the next step.
      handled_.resize(sending.front().first);
      sending.clear();
    }
  }
  for (const auto& [index, record] : sending) {
    if (!PublishRecord(index, record)) {
      handled_.resize(index);
      break;  // the session has ended; the rest waits
    }
  }
  backlog_ = handled_.size() < total;
}

// The numbers in the outbox first, then the next number in BARLINK.SEQ: a
// link that dies in between finds the last number used in the outbox.
bool Link::NumberRecords(std::size_t first, const std::vector<std::string>& block) {
  std::string error;
  if (!ReplaceOutboxLines(first, block, error)) {
    if (error != outboxError_) Log("cannot number the lines of the outbox: " + error);
    outboxError_ = error;
    return false;
  }
  if (!numbers_.Save(error)) LogStateError("cannot keep the outbox's numbers: " + error);
  return true;
}

// The records dropped for their age since the last such line: one line for
// the lot.
void Link::LogTooOld() {
  if (tooOldOut_ == 0) return;
  Log("dropped " + Lines(tooOldOut_) + " older than " + std::to_string(config_.maxAgeSeconds) +
      " seconds");
  tooOldOut_ = 0;
}

bool Link::PublishRecord(std::size_t index, const OutboxRecord& record) {
  LineMessage line;
  line.id = numbers_.Id(config_.boardId, record.kind, record.number);
  line.board = config_.boardId;
  line.boardName = config_.boardName;
  line.kind = record.kind;
  line.time = record.seconds;
  line.name = record.name;
  line.text = record.text;
  line.sentMs = UnixNowMs();
  if (record.kind != LineKind::kWhisper) {
    line.epoch = numbers_.epoch();
    line.seq = record.number;
  }
  std::string topic = topics_.Lines(config_.boardId);
  if (record.kind == LineKind::kWhisper) {
    // "player@board": the one listed board of hers whose id or name the
    // whisperer gave; none or several, and he is told so.
    std::string player, board;
    (void)SplitTarget(record.target, player, board);
    const std::vector<std::string> boards = roster_.WhisperBoards(player, board, Listed());
    if (boards.size() != 1) {
      TellWhisperer(record.node, record.target, player, boards);
      handled_[index] = true;
      trimDue_ = true;
      return true;
    }
    line.target = player;
    topic = topics_.Whisper(boards.front(), config_.boardId);
  }
  const int mid = Publish(topic, EncodeLine(line), false);
  if (mid < 0) return false;
  inFlight_[mid] = index;
  return true;
}

void Link::TrimOutbox() {
  trimDue_ = false;
  const auto first_open = std::find(handled_.begin(), handled_.end(), false);
  const std::size_t count = static_cast<std::size_t>(first_open - handled_.begin());
  if (count == 0) return;
  std::string error;
  if (!RemoveFromOutbox(count, error)) {
    if (error != outboxError_) Log("cannot take lines out of the outbox: " + error);
    outboxError_ = error;
    trimDue_ = true;
    return;
  }
  handled_.erase(handled_.begin(), first_open);
  for (auto& [mid, index] : inFlight_) index -= count;
}

void Link::CheckOwnRoster() {
  std::optional<std::vector<std::string>> players = OwnPlayers();
  if (!players) return;  // logged; the list last published stands
  if (publishedPlayers_ && *publishedPlayers_ == *players) return;
  RosterMessage roster{config_.boardId, config_.boardName, *players};
  if (Publish(topics_.Who(config_.boardId), EncodeRoster(roster), true) < 0) return;
  publishedPlayers_ = std::move(players);
}

void Link::WriteRemoteRoster() {
  rosterDirty_ = false;
  std::vector<std::string> lines = roster_.FileLines(Listed());
  if (rosterWritten_ && lines == writtenRoster_) return;
  std::string error;
  if (!WriteRosterFile(lines, error)) {
    Log("cannot write the list of remote players: " + error);
    rosterDirty_ = true;
    return;
  }
  writtenRoster_ = std::move(lines);
  rosterWritten_ = true;
}

void Link::Deliver(const LineMessage& line) {
  const DeliveredId id{line.id, line.board, line.epoch, line.seq};
  const std::string shown = DisplayLine(line);
  std::string error;
  if (line.kind == LineKind::kWhisper) {
    std::vector<int> nodes;
    if (const int node = NodeOfPlayer(line.target, error); node < 0) {
      Log("cannot post a whisper: " + error);
    } else if (node == 0) {
      Log("dropped a message from " + line.board + ": a whisper to " + line.target +
          ", who is not in the bar");
    } else {
      nodes.push_back(node);
    }
    // Noted done at once when it goes nowhere.
    if (deliveries_.Deliver(id, shown, nodes, error) > 0) Log("cannot post a whisper: " + error);
    return;
  }
  if (deliveries_.Deliver(id, shown, PresentNodes(), error) > 0) {
    Log("cannot post a line: " + error);
  }
}

RemoteRoster::Listed Link::Listed() {
  return [this](std::string_view board, std::string_view player) {
    return gate_.Lists(board, player);
  };
}

// A gap in a board's numbers: lines of it that never came (a broker that
// cut its queue for this link, or dropped them otherwise).
void Link::LogGap(const std::string& board, const SequenceGap& gap) {
  if (!gapLogs_.Allow(board, platform::MonotonicMs())) return;
  const std::int64_t count = gap.last - gap.first + 1;
  Log("missed " + Lines(static_cast<std::size_t>(count)) + " of board " + board + " (numbers " +
      std::to_string(gap.first) + " to " + std::to_string(gap.last) +
      "): the broker did not deliver them");
}

// A clean end: the board's players are cleared from the other boards' lists
// (the will is only for a link that dies), then the session is closed.
void Link::Stop() {
  LogTooOld();
  DeliverHeldAtStop();
  if (state_ == State::kConnected) {
    clearMid_ = Publish(topics_.Who(config_.boardId), {}, true);
    const std::int64_t until = platform::MonotonicMs() + kStopWaitMs;
    while (clearMid_ >= 0 && !clearDone_ && session_.open()) {
      const std::int64_t left = until - platform::MonotonicMs();
      if (left <= 0) break;
      if (session_.WantWrite()) session_.Write();
      const platform::Woken woken = platform::WaitForEvents(
          session_.Socket(), session_.WantWrite(), platform::Handle(), static_cast<int>(left));
      if (woken.brokerReadable) session_.Read();
      if (woken.brokerWritable) session_.Write();
    }
    if (trimDue_) TrimOutbox();
  }
  if (std::string unsent; !session_.Disconnect(unsent)) {
    Log("cannot end the session with the broker (" + unsent + ")");
  }
  // Without the link nobody of another board can be reached.
  roster_ = RemoteRoster();
  WriteRemoteRoster();
  Log("stopped");
}

}  // namespace barlink
