#include "barlink/delivery.h"

#include "barlink/remote_text.h"
#include "chatfiles/bar_roster.h"
#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/node_guard.h"
#include "chatfiles/presence.h"
#include "common/strings.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"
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
      return qb::ActionLine(shown, "has entered the bar.");
    case LineKind::kLeft:
      return qb::ActionLine(shown, "has left the bar.");
    case LineKind::kWhisper:
      return qb::WhisperLine(shown, line.text);
  }
  return {};
}

bool AppendToMailbox(int node, std::string_view line, std::string& error) {
  const std::string file = qb::MessageFileName(qb::DecimalText(node));
  const auto failed = [&](const std::string& name) {
    error = name + ": error " + std::to_string(platform::IoResult());
    return false;
  };
  if (!qb::LockFile(file)) return failed(qb::LockName(file));
  platform::TextFile mailbox(file);
  mailbox.AppendOrCreate();
  mailbox.WriteLine(line);
  mailbox.Close();
  const bool written = platform::PendingIoResult() == 0;
  if (!written) failed(file);
  qb::UnlockFile(file);
  platform::IoResult();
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
    if (!AppendToMailbox(n, line, error)) ++failures;
  }
  return failures;
}

int NodeOfPlayer(std::string_view name) {
  const std::string wanted = qb::UpCaseStr(name);
  for (const qb::BarPlayer& player : qb::PlayersInBar()) {
    if (qb::UpCaseStr(SafeName(player.name)) == wanted) return player.node;
  }
  return 0;
}

}  // namespace barlink
