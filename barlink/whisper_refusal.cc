#include "barlink/whisper_refusal.h"

#include "barlink/delivery.h"
#include "barlink/log.h"
#include "barlink/remote_text.h"
#include "common/whole_number.h"

namespace barlink {
namespace {

// The ids named stop here, so the line stays well within a mailbox line
// (a node shows the rest of a long line no better).
constexpr std::size_t kMaxNamedIds = 160;

}  // namespace

std::string WhisperRefusalLine(std::string_view player, const std::vector<std::string>& ids) {
  if (ids.empty()) return "`0That user is not in the bar.";
  std::string line = "`0That user is on more than one board: ";
  std::size_t named = 0;
  for (const std::string& id : ids) {
    if (named > 0 && line.size() + id.size() > kMaxNamedIds) {
      line += ", ...";
      break;
    }
    line += (named++ > 0 ? ", " : "") + std::string(player) + "@" + id;
  }
  return line + ".";
}

void TellWhisperer(std::string_view node, std::string_view target, std::string_view player,
                   const std::vector<std::string>& ids) {
  std::string why = "nobody of that name is in another board's bar";
  if (!ids.empty()) {
    why = "boards";
    for (const std::string& id : ids) why += " " + id;
    why += " all answer to it";
  }
  Log("dropped a whisper to " + ToWire(target) + ": " + why);
  const std::optional<std::int64_t> number = qb::ParseWholeNumber(node, {.low = 1, .high = 65535});
  if (!number) return;
  std::string error;
  if (!DeliverToNode(static_cast<int>(*number), WhisperRefusalLine(player, ids), error)) {
    Log("cannot tell the whisperer: " + error);
  }
}

}  // namespace barlink
