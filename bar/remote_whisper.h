// Whispers to players of other boards. A whisper that names no player of
// this board goes to a player of another board whose name it holds, on the
// same rule as a local target (the name nearest after the %WHIS word, on a
// tie the longer); "Mara@Dragon" also names her board, by its whole name or
// the first letters of it, and so goes to her even when a name of this
// board's players stands in the line no nearer to the word (a local "Al" in
// "Mara@Dragon's Hall"). The node resolves the target against the link's
// roster and hands the whisper to the link, which delivers it to her node.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chatfiles/remote_roster.h"

namespace qb {

struct RemoteWhisperTarget {
  std::size_t player = 0;  // index into the roster
  // The target's words as they stand in the line ("MARA", "MARA@DRAGON"),
  // cut from the whisper's text.
  std::string named;
  std::size_t at = 0;        // where they stand
  bool board_named = false;  // "@" and her board follow the name
};

// Where a target's name stands in the line, as ChooseWhisperTarget finds it:
// first after the %WHIS word, else first anywhere.
std::size_t WhisperNamePosition(std::string_view line, std::string_view name);

// For a typed line in upper case without codes: the roster's player it
// names, if any. A name followed by '@' must be followed by a board of hers:
// its whole name, or a word that begins it (nothing after the '@' names no
// board); the board that the most of the line names wins. Of players of one
// name, the first of the roster that fits. When a player of this board is
// named at local_at, only a player named with her board who stands no
// farther from the word is chosen.
std::optional<RemoteWhisperTarget> ChooseRemoteWhisperTarget(
    std::string_view line, std::span<const RemotePlayer> players,
    std::optional<std::size_t> local_at = std::nullopt);

// Sends the typed whisper (bar.typedLine) to the player of another board it
// names and shows it to the whisperer; false, with nothing sent, when the
// board is not linked or no other board has the name (or, with a player of
// this board named at local_at in line, when none goes before him). line is
// the typed line in upper case without codes.
bool WhisperToOtherBoard(std::string_view line, std::optional<std::size_t> local_at);

}  // namespace qb
