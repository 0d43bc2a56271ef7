#include "barlink/outbox_record.h"

#include <algorithm>
#include <array>

#include "barlink/remote_text.h"
#include "chatfiles/link_outbox.h"
#include "chatfiles/remote_roster.h"
#include "common/colour_codes.h"
#include "common/whole_number.h"

namespace barlink {
namespace {

// The nodes' record kinds (chatfiles/link_outbox.h) and the wire's.
struct KindLetter {
  qb::LinkRecordKind letter;
  LineKind kind;
};
constexpr std::array<KindLetter, 5> kKindLetters{{
    {qb::LinkRecordKind::kChat, LineKind::kChat},
    {qb::LinkRecordKind::kAction, LineKind::kAction},
    {qb::LinkRecordKind::kEntered, LineKind::kEntered},
    {qb::LinkRecordKind::kLeft, LineKind::kLeft},
    {qb::LinkRecordKind::kWhisper, LineKind::kWhisper},
}};

constexpr std::size_t kFields = 6;  // as nodes write them; the link's number is a seventh
constexpr std::size_t kMaxTarget = qb::kLinkTargetLength;  // "player@board name"

// The time and the node: plain decimal digits, as the nodes write them.
constexpr qb::NumberForm kSecondsForm{.max_digits = 18};
constexpr qb::NumberForm kNodeForm{.max_digits = 10};
constexpr qb::NumberForm kNumberForm{.max_digits = 18};

}  // namespace

std::optional<OutboxRecord> ParseOutboxRecord(std::string_view line) {
  std::array<std::string_view, kFields> fields;
  std::optional<std::string_view> number;
  std::size_t at = 0;
  for (std::size_t f = 0; f < kFields; ++f) {
    const std::size_t tab = line.find('\t', at);
    if (f + 1 < kFields) {
      if (tab == std::string_view::npos) return std::nullopt;
      fields[f] = line.substr(at, tab - at);
      at = tab + 1;
    } else {
      // The text is the rest but for the link's number; nodes never
      // write a TAB into it.
      fields[f] = line.substr(at, tab == std::string_view::npos ? tab : tab - at);
      if (tab != std::string_view::npos) number = line.substr(tab + 1);
    }
  }
  if (fields[0].size() != 1) return std::nullopt;
  OutboxRecord record;
  const auto* known = std::find_if(
      kKindLetters.begin(), kKindLetters.end(),
      [&](const KindLetter& k) { return static_cast<char>(k.letter) == fields[0][0]; });
  if (known == kKindLetters.end()) return std::nullopt;
  record.kind = known->kind;
  const std::optional<std::int64_t> seconds = qb::ParseWholeNumber(fields[1], kSecondsForm);
  if (!seconds || !qb::ParseWholeNumber(fields[2], kNodeForm)) return std::nullopt;
  record.seconds = *seconds;
  if (number) {
    const std::optional<std::int64_t> n = qb::ParseWholeNumber(*number, kNumberForm);
    if (!n || *n < 1) return std::nullopt;
    record.number = *n;
  }
  record.node = std::string(fields[2]);
  record.name = SafeName(fields[3]);
  if (record.name.empty()) return std::nullopt;
  record.target = SharedFileText(fields[4], kMaxTarget);
  record.text = SharedFileText(fields[5], kMaxText);
  const bool notice = record.kind == LineKind::kEntered || record.kind == LineKind::kLeft;
  if (notice) record.text.clear();
  // A post is never empty; a whisper may be, as a local one is.
  if (!notice && record.kind != LineKind::kWhisper && record.text.empty()) return std::nullopt;
  if (record.kind == LineKind::kWhisper) {
    std::string player, board;
    if (!SplitTarget(record.target, player, board)) return std::nullopt;
  } else {
    record.target.clear();
  }
  return record;
}

std::string NumberedRecordLine(std::string_view line, std::int64_t number) {
  return std::string(line) + "\t" + std::to_string(number);
}

bool SplitTarget(std::string_view target, std::string& player, std::string& board) {
  const std::size_t at = target.rfind('@');
  if (at == std::string_view::npos) return false;
  player = SafeName(target.substr(0, at));
  // A board's shown name may be longer than a player's ("name (id)").
  board = qb::StripCodes(SharedFileText(target.substr(at + 1), qb::kRemoteBoardLength)).str();
  const std::size_t first = board.find_first_not_of(' ');
  board = first == std::string::npos ? std::string() : board.substr(first);
  board.erase(board.find_last_not_of(' ') + 1);
  return !player.empty();
}

}  // namespace barlink
