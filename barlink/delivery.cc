#include "barlink/delivery.h"

#include <optional>
#include <vector>

#include "barlink/link_files.h"
#include "barlink/remote_text.h"
#include "chatfiles/bar_roster.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/node_guard.h"
#include "chatfiles/presence.h"
#include "common/strings.h"
#include "platform/waiting/doorbell.h"

namespace barlink {

std::string DisplayLine(const LineMessage& line) {
  const std::string shown = RemoteShownName(line.name, line.boardName);
  switch (line.kind) {
    case LineKind::kChat:
      return qb::ChatLine(shown, line.text);
    case LineKind::kAction:
      return qb::ActionLine(shown, line.text);
    case LineKind::kEntered:
      return qb::ActionLine(shown, qb::kEnteredText);
    case LineKind::kLeft:
      return qb::ActionLine(shown, qb::kLeftText);
    case LineKind::kWhisper:
      return qb::WhisperLine(shown, line.text);
  }
  return {};
}

bool DeliverToNode(int node, std::string_view line, std::string& error) {
  const std::string file = qb::MessageFileName(qb::DecimalText(node));
  if (!qb::LockFile(file)) {
    error = TakeFailure();
    return false;
  }
  const bool written = qb::WriteLinesLocked(file, {std::string(line)}, false);
  if (!written) error = TakeFailure();
  qb::UnlockFile(file);
  TakeFailure();  // a lock that could not be removed is the stale rule's
  if (written) platform::RingDoorbell(file);
  return written;
}

int DeliverToPresentNodes(std::string_view line, std::string& error) {
  qb::ScanPresence(1);
  int failures = 0;
  for (int n = 1; n < qb::kPresenceNodes; ++n) {
    // A node whose bar session died reads nothing: the line would wait
    // there for its next caller.
    if (!qb::NodePresent(n) || qb::NodeSessionKnownDead(n)) continue;
    if (!DeliverToNode(n, line, error)) ++failures;
  }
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

}  // namespace barlink
