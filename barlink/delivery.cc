#include "barlink/delivery.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "barlink/link_files.h"
#include "barlink/log.h"
#include "barlink/remote_text.h"
#include "chatfiles/bar_roster.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/node_guard.h"
#include "chatfiles/presence.h"
#include "common/strings.h"
#include "platform/files/io_result.h"

namespace barlink {

namespace {

// The bar's line forms for a remote player: the name in light cyan, which
// no line of this board shows in a name's place (its names are green, or
// white in an action), and his text in light grey, so that no row of it
// draws as a line of this board would begin.
struct RemoteForm {
  std::string_view before;  // the codes and characters before the name
  std::string_view after;   // those between the name and the text
};
constexpr RemoteForm kChatForm{"`0[`!", "`0] `7"};
constexpr RemoteForm kActionForm{"`!", " `7"};
constexpr RemoteForm kWhisperForm{"`0[`!", " `2Whispering`0]`2: `7"};

std::string Lines(const RemoteForm& form, std::string_view shown, std::string_view text) {
  const std::string head = std::string(form.before) + std::string(shown) + std::string(form.after);
  std::string joined;
  for (const std::string& line : LinesReadWhole(head, RemoteText(text), qb::kReadLineWidth)) {
    if (!joined.empty()) joined += "\r\n";
    joined += line;
  }
  return joined;
}

}  // namespace

std::string DisplayLine(const LineMessage& line) {
  const std::string shown = RemoteShownName(line.name, line.boardName);
  switch (line.kind) {
    case LineKind::kChat:
      return Lines(kChatForm, shown, line.text);
    case LineKind::kAction:
      return Lines(kActionForm, shown, line.text);
    case LineKind::kEntered:
      return Lines(kActionForm, shown, qb::kEnteredText);
    case LineKind::kLeft:
      return Lines(kActionForm, shown, qb::kLeftText);
    case LineKind::kWhisper:
      return Lines(kWhisperForm, shown, line.text);
  }
  return {};
}

namespace {

// A failure the call left pending becomes the reason; one left after a
// success (a lock that could not be removed) is the stale rule's.
bool Answered(bool done, std::string& error) {
  if (done) {
    platform::IoResult();
  } else {
    error = TakeFailure();
  }
  return done;
}

// The line to node n's mailbox, or held for it.
bool Send(int node, std::string_view line, qb::LineMark mark, std::string& error) {
  return Answered(
      qb::SendLine(qb::MessageFileName(qb::DecimalText(node)), node, line, false, true, mark),
      error);
}

// The end of a delivery, as of a node's post: a mailbox whose lock was
// found taken is waited for a moment (another node's append, its owner's
// read), then left held while a live holder keeps it.
bool ComeBack(std::string& error) { return Answered(qb::ComeBackToHeldLines(), error); }

}  // namespace

bool DeliverToNode(int node, std::string_view line, std::string& error) {
  const bool sent = Send(node, line, 0, error);
  return ComeBack(error) && sent;
}

std::vector<int> PresentNodes() {
  qb::ScanPresence(1);
  std::vector<int> nodes;
  for (int n = 1; n < qb::kPresenceNodes; ++n) {
    // A node whose bar session died reads nothing: the line would wait
    // there for its next caller.
    if (qb::NodePresent(n) && !qb::NodeSessionKnownDead(n)) nodes.push_back(n);
  }
  return nodes;
}

Deliveries::Deliveries(DeliveredIds& notes) : notes_(notes) {
  qb::SetLinesSettledHook([this](int node, const std::vector<qb::LineMark>& marks, bool appended) {
    Settled(node, marks, appended);
  });
}

Deliveries::~Deliveries() { qb::SetLinesSettledHook({}); }

void Deliveries::Served(const std::string& id, const std::vector<int>& nodes) {
  served_[id] = nodes;
}

int Deliveries::Deliver(const DeliveredId& line, std::string_view shown,
                        const std::vector<int>& nodes, std::string& error) {
  std::vector<int> owed = nodes;
  if (const auto it = served_.find(line.id); it != served_.end()) {
    std::erase_if(owed, [&](int node) {
      return std::find(it->second.begin(), it->second.end(), node) != it->second.end();
    });
    served_.erase(it);
  }
  int failures = 0;
  if (owed.empty()) {
    Write({{&line, 0}});
  } else {
    const qb::LineMark mark = ++last_;
    owed_.emplace(mark, Owed{line, RecordHead(line), owed});
    for (const int node : owed) {
      if (Send(node, shown, mark, error)) continue;
      ++failures;
      Settled(node, {mark}, false);
    }
  }
  if (!ComeBack(error)) ++failures;
  // Apart from the notes, so that none of them waits for a rewrite.
  if (std::string trim_error; !notes_.TrimIfDue(trim_error)) LogNoteError(trim_error);
  return failures;
}

// Called between an append and the close of the mailbox: what it does
// before the note's write is kept to lookups.
void Deliveries::Settled(int node, const std::vector<qb::LineMark>& marks, bool appended) {
  std::vector<DeliveryNote>& notes = notes_of_;
  notes.clear();
  bool done = false;
  for (const qb::LineMark mark : marks) {
    const auto it = owed_.find(mark);
    if (it == owed_.end()) continue;
    Owed& owed = it->second;
    const auto at = std::find(owed.nodes.begin(), owed.nodes.end(), node);
    if (at == owed.nodes.end()) continue;  // told already
    owed.nodes.erase(at);
    if (appended) notes.push_back({&owed.line, node, &owed.head});
    if (!owed.nodes.empty()) continue;
    notes.push_back({&owed.line, 0, &owed.head});
    done = true;
  }
  Write(notes);
  if (!done) return;
  for (const qb::LineMark mark : marks) {
    const auto it = owed_.find(mark);
    if (it != owed_.end() && it->second.nodes.empty()) owed_.erase(it);
  }
}

void Deliveries::Write(const std::vector<DeliveryNote>& notes) {
  if (std::string error; !notes_.Note(notes, error)) LogNoteError(error);
}

void Deliveries::LogNoteError(const std::string& error) {
  if (error != noteError_) Log("cannot note the lines delivered: " + error);
  noteError_ = error;
}

int NodeOfPlayer(std::string_view name, std::string& error) {
  const std::optional<std::vector<qb::BarPlayer>> players = qb::PlayersInBar();
  if (!players) {
    error = TakeFailure();
    return -1;
  }
  const std::string wanted = qb::UpCaseStr(name);
  for (const qb::BarPlayer& player : *players) {
    if (qb::UpCaseStr(SafeName(player.name)) == wanted) return player.node;
  }
  return 0;
}

bool HoldingLines() { return qb::LinesHeld(); }

void RetryHeldDeliveries() {
  std::string error;
  if (!Answered(qb::RetryHeldLines(), error)) Log("cannot post a line: " + error);
  // The bounds of what waits for a mailbox kept locked, as they bite.
  for (const qb::UndeliveredLines& dropped : qb::TakeHeldLinesDropped()) {
    Log("dropped " + std::to_string(dropped.lines) + " line(s) held for node " +
        std::to_string(dropped.node) + ", whose mailbox stays locked (at most " +
        std::to_string(qb::kMaxHeldLines) + " lines are held, none longer than max_age)");
  }
}

void DeliverHeldAtStop() {
  // The link has no mailbox of its own; the stop gives every wait up, so a
  // lock still kept is passed over at once.
  for (const qb::UndeliveredLines& lost : qb::DeliverHeldLinesAtEnd({})) {
    Log(std::to_string(lost.lines) + " line(s) for node " + std::to_string(lost.node) +
        " could not be delivered.");
  }
}

}  // namespace barlink
