#include "chatfiles/link_outbox.h"

#include "chatfiles/board_link.h"
#include "common/strings.h"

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

}  // namespace qb
