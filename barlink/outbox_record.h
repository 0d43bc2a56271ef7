// The records the nodes append to the link's outbox BARLINK.DAT, one line
// each (CR LF), six fields separated by TAB:
//
//   kind TAB seconds TAB node TAB name TAB target TAB text
//
// kind C chat, A action, E entered, L left, W whisper to a player of another
// board (target "Mara@board", the board as the whisperer named it, or
// "Mara@" for none); seconds the node's clock (Unix seconds);
// node the poster's node argument; name the poster as the bar shows him,
// codes removed; text as posted, empty for E and L. Code page 437.
//
// The link numbers a record before it first sends it, by adding a seventh
// field, TAB and the number (decimal), in place in the outbox: a line sent
// again after a crash keeps its number and so its id, and a receiver that
// has it already drops the copy. Nodes write six fields, as they always
// did; they never read the outbox.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barlink/wire_format.h"

namespace barlink {

struct OutboxRecord {
  LineKind kind = LineKind::kChat;
  std::int64_t seconds = 0;
  std::string node;
  std::string name;
  std::string target;  // whispers: "player@board"
  std::string text;
  std::int64_t number = 0;  // the link's number for it; 0 before the link has numbered it
};

// One record from its line (without the line end), fields filtered and cut
// as the wire wants them; nullopt for a line that is no record.
std::optional<OutboxRecord> ParseOutboxRecord(std::string_view line);

// The record's line with its number added (the line as read, not numbered
// yet).
std::string NumberedRecordLine(std::string_view line, std::int64_t number);

// A whisper's target split at its last '@': the player and the board as
// the whisperer named it (an id, a shown name or its first letters; empty
// when he named none). False when there is no '@' or no player.
bool SplitTarget(std::string_view target, std::string& player, std::string& board);

}  // namespace barlink
