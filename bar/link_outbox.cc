#include "bar/link_outbox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bar/bar_state.h"
#include "bar/chat_check.h"
#include "bar/error_log.h"
#include "chatfiles/board_link.h"
#include "chatfiles/held_lines.h"
#include "chatfiles/mailbox.h"
#include "door/session/door_session.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

namespace qb {
namespace {

// The record of a line this node posts now.
std::string OwnRecord(LinkRecordKind kind, std::string_view text, std::string_view target) {
  return LinkRecordLine({kind, platform::UnixSeconds(), bar.nodeArgument.view(),
                         door.caller.userFirstName.view(), target, text});
}

// Told once a session for each file.
void NoteLinkFileFault(const std::string& file, const std::string& what) {
  static std::vector<std::string> told;
  if (std::find(told.begin(), told.end(), file) != told.end()) return;
  told.push_back(file);
  LogLinkFileFault(file, what);
}

}  // namespace

void WatchLinkFiles() { SetLinkFileFaultHook(NoteLinkFileFault); }

void HandToLink(LinkRecordKind kind, std::string_view text, std::string_view target) {
  if (!OutboxTakesRecords()) return;
  // As to a node: a link frozen while it keeps the outbox's lock holds the
  // record back, in order with the later ones, instead of the post.
  CheckChat(SendLine(LinkFileName(kLinkOutboxName), kLinkRecipient, OwnRecord(kind, text, target),
                     false));
}

void HandDepartureToLink(std::int64_t deadline_ms) {
  const std::string outbox = LinkFileName(kLinkOutboxName);
  const std::string record = OwnRecord(LinkRecordKind::kLeft, {}, {});
  // After the records held for the link, which the end delivers next.
  if (HoldAfterHeldLines(outbox, record)) return;
  if (AppendMessageBefore(outbox, record, deadline_ms)) platform::RingDoorbell(outbox);
}

}  // namespace qb
