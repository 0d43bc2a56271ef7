#include "barlink/delivery.h"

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
bool Send(int node, std::string_view line, std::string& error) {
  return Answered(qb::SendLine(qb::MessageFileName(qb::DecimalText(node)), node, line, false),
                  error);
}

// The end of a delivery, as of a node's post: a mailbox whose lock was
// found taken is waited for a moment (another node's append, its owner's
// read), then left held while a live holder keeps it.
bool ComeBack(std::string& error) { return Answered(qb::ComeBackToHeldLines(), error); }

}  // namespace

bool DeliverToNode(int node, std::string_view line, std::string& error) {
  const bool sent = Send(node, line, error);
  return ComeBack(error) && sent;
}

int DeliverToPresentNodes(std::string_view line, std::string& error) {
  qb::ScanPresence(1);
  int failures = 0;
  for (int n = 1; n < qb::kPresenceNodes; ++n) {
    // A node whose bar session died reads nothing: the line would wait
    // there for its next caller.
    if (!qb::NodePresent(n) || qb::NodeSessionKnownDead(n)) continue;
    if (!Send(n, line, error)) ++failures;
  }
  if (!ComeBack(error)) ++failures;
  return failures;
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
