// The link: one per board, between its nodes' files and the broker. Lines
// the nodes hand it in the outbox go out in order, each taken out of the
// outbox only once the broker has it; while the broker is away they wait
// there, and those that waited longer than the age limit are dropped when
// it is back. Lines of other boards come in through the inbound filter and
// go into the present nodes' mailboxes; whispers into the one mailbox of
// the named player. The board's players in the bar are published retained
// whenever they change; the other boards' lists go into BARLINK.WHO.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barlink/broker_session.h"
#include "barlink/delivery.h"
#include "barlink/inbound.h"
#include "barlink/known_boards.h"
#include "barlink/link_config.h"
#include "barlink/link_state.h"
#include "barlink/outbox_record.h"
#include "barlink/rate_limit.h"
#include "barlink/remote_roster.h"
#include "barlink/retry_delay.h"
#include "barlink/send_pace.h"
#include "barlink/stranger_gate.h"
#include "barlink/topics.h"
#include "barlink/wire_format.h"

namespace barlink {

class Link : private BrokerEvents {
 public:
  Link(const LinkConfig& config, const std::string& password);
  // Runs until a stop signal; the exit code (2 when the session's TLS files
  // cannot be used).
  int Run();

 private:
  enum class State { kAway, kConnecting, kConnected };

  void OnConnected() override;
  void OnRefused(const std::string& reason) override;
  void OnLost(const std::string& reason) override;
  void OnMessage(std::string_view topic, std::string_view payload) override;
  void OnPublished(int mid) override;
  void OnSubscriptionRefused(const std::string& pattern) override;

  void TryConnect(std::int64_t now_ms);
  void Unreachable(const std::string& reason);
  void LogCause(const std::string& line);
  void RetryLater();
  [[nodiscard]] bool SubscribeAll();
  [[nodiscard]] int Publish(const std::string& topic, std::string_view payload, bool retain);
  void Tick(std::int64_t now_ms);
  void LoadState();
  [[nodiscard]] bool RaiseNumbersFromOutbox();
  void PumpOutbox(bool after_outage);
  [[nodiscard]] bool NumberRecords(std::size_t first, const std::vector<std::string>& block);
  void LogTooOld();
  [[nodiscard]] bool PublishRecord(std::size_t index, const OutboxRecord& record);
  void LogStateError(const std::string& error);
  void TrimOutbox();
  void CheckOwnRoster();
  void WriteRemoteRoster();
  void Deliver(const LineMessage& line);
  RemoteRoster::Listed Listed();
  void LogGap(const std::string& board, const SequenceGap& gap);
  void Stop();

  const LinkConfig& config_;
  Topics topics_;
  BrokerSession session_;
  InboundFilter inbound_;
  RemoteRoster roster_;
  RateLimit dropLogs_;  // the log lines of refused messages, per board
  PinnedNames pins_;
  StrangerGate gate_;
  RateLimit gapLogs_;  // and of the gaps in a board's lines
  SendPace pace_;      // this board's lines at the network's rate
  OutboxNumbers numbers_;
  DeliveredIds delivered_;
  Deliveries deliveries_;       // into the mailboxes, noted in delivered_
  std::string stateError_;      // the last fault of the link's own files logged
  bool numbersRaised_ = false;  // past the numbers the outbox holds

  State state_ = State::kAway;
  bool sendDue_ = false;  // connected: the subscriptions, the roster and the waiting lines go out
  // Why the broker cannot be had, as last logged: a try that fails for the
  // same cause logs nothing; a connection clears it.
  std::string causeLogged_;
  std::string publishError_;  // likewise, the last failed publication logged
  RetryDelay retry_;
  std::int64_t nextAttemptMs_ = 0;

  // The outbox's first lines that this run has taken up, in file order:
  // true once the broker has the line or it was dropped. The leading trues
  // are taken out of the file.
  std::vector<bool> handled_;
  std::map<int, std::size_t> inFlight_;  // message id -> line
  bool trimDue_ = false;
  std::int64_t lastTrimMs_ = 0;
  bool backlog_ = false;       // lines wait for their turn or for room in flight
  std::size_t tooOldOut_ = 0;  // records of the outbox dropped for their age, not yet logged
  std::string outboxError_;    // the last one logged, so a lasting fault logs once

  std::optional<std::vector<std::string>> publishedPlayers_;
  std::vector<std::string> writtenRoster_;
  bool rosterWritten_ = false;  // this run has written BARLINK.WHO
  bool rosterDirty_ = false;
  std::int64_t lastRosterWriteMs_ = -1000000;
  int clearMid_ = -1;  // the stop's clearing of the roster, until the broker has it
  bool clearDone_ = false;
  int tooOldIn_ = 0;
};

}  // namespace barlink
