/*
 * Gates the outbox by its size and formats a record as one line; the append itself is left to the
 * caller, so the size seen here can be out of date by then.
 */
#include "chatfiles/link_outbox.h"

#include "chatfiles/board_link.h"
#include "common/strings.h"
#include "platform/files/file_entries.h"

namespace qb {
namespace {

constexpr char kSeparator = '\t';

// The TAB goes in before the text, so an empty target or text still leaves its place and the later
// fields keep their positions.
void AppendField(std::string& line, std::string_view field, std::size_t max) {
  line += kSeparator;
  line += LinkFieldText(field, max);
}

}  // namespace

bool OutboxTakesRecords() {
  const std::string outbox = LinkFileName(kLinkOutboxName);
  const platform::SpelledEntry entry = platform::LookAsSpelled(outbox);
  switch (entry.kind) {
    case platform::SpelledEntry::Kind::kNone:
      return true;
    case platform::SpelledEntry::Kind::kOther:
      ReportLinkFileFault(outbox, "it is no plain file");
      return false;
    case platform::SpelledEntry::Kind::kPlainFile:
      break;
  }
  // The size is compared before the new record is counted: at 1,048,575 bytes one more is still
  // let in, at 1,048,576 none.
  if (entry.size < kMaxOutboxBytes) return true;
  ReportLinkFileFault(outbox, "it holds " + DecimalText(static_cast<long>(kMaxOutboxBytes)) +
                                  " bytes or more, which the link has not taken: lines are not "
                                  "handed to it until it does");
  return false;
}

std::string LinkRecordLine(const LinkRecord& record) {
  std::string line(1, static_cast<char>(record.kind));
  line += kSeparator;
  line += DecimalText(record.seconds);
  // Its own size as the limit means the node is filtered but never cut.
  AppendField(line, record.node, record.node.size());
  AppendField(line, record.name, kLinkNameLength);
  AppendField(line, record.target, kLinkTargetLength);
  AppendField(line, record.text, kLinkTextLength);
  return line;
}

}  // namespace qb
