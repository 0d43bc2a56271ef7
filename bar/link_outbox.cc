#include "bar/link_outbox.h"

#include "bar/bar_state.h"
#include "bar/board_link.h"
#include "bar/message_exchange.h"
#include "common/strings.h"
#include "door/session/door_session.h"
#include "platform/waiting/clock.h"
#include "platform/waiting/doorbell.h"

namespace qb {
namespace {

constexpr char kSeparator = '\t';

void AppendField(std::string& line, std::string_view field, std::size_t max) {
  line += kSeparator;
  line += LinkFieldText(field, max);
}

// The record of a line this node posts now.
std::string OwnRecord(LinkRecordKind kind, std::string_view text, std::string_view target) {
  return LinkRecordLine({kind, platform::UnixSeconds(), bar.nodeArgument.view(),
                         door.caller.userFirstName.view(), target, text});
}

}  // namespace

std::string LinkRecordLine(const LinkRecord& record) {
  std::string line(1, static_cast<char>(record.kind));
  line += kSeparator;
  line += DecimalText(record.seconds);
  AppendField(line, record.node, record.node.size());
  AppendField(line, record.name, kLinkNameLength);
  AppendField(line, record.target, kLinkTargetLength);
  AppendField(line, record.text, kLinkTextLength);
  return line;
}

void HandToLink(LinkRecordKind kind, std::string_view text, std::string_view target) {
  const std::string outbox = LinkFileName(kLinkOutboxName);
  AppendMessage(outbox, OwnRecord(kind, text, target), false);
  platform::RingDoorbell(outbox);
}

void HandDepartureToLink(std::int64_t deadline_ms) {
  const std::string outbox = LinkFileName(kLinkOutboxName);
  if (AppendMessageBefore(outbox, OwnRecord(LinkRecordKind::kLeft, {}, {}), deadline_ms)) {
    platform::RingDoorbell(outbox);
  }
}

}  // namespace qb
