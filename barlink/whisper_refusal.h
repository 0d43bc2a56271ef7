// What a whisperer of this board is told when the link cannot route his
// whisper to one board: the player he named is on no board now (gone since
// his node read the roster), or on several boards that all answer to the
// board he named, and the link does not guess. The line goes into his own
// mailbox, in the bar's own form for a whisper that finds nobody.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace barlink {

// ids: the boards that answer, none or several.
std::string WhisperRefusalLine(std::string_view player, const std::vector<std::string>& ids);

// Logs the refusal and posts the line to the whisperer's node (node: his
// node argument, as the outbox record gives it).
void TellWhisperer(std::string_view node, std::string_view target, std::string_view player,
                   const std::vector<std::string>& ids);

}  // namespace barlink
