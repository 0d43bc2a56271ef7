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
  const LinkRecord record{kind,
                          platform::UnixSeconds(),
                          bar.nodeArgument.view(),
                          door.caller.userFirstName.view(),
                          target,
                          text};
  const std::string outbox = LinkFileName(kLinkOutboxName);
  AppendMessage(outbox, LinkRecordLine(record), false);
  platform::RingDoorbell(outbox);
}

}  // namespace qb
