// Whispers to players of other boards. A whisper that names no player of
// this board goes to a player of another board whose name it holds, on the
// same rule as a local target (the name nearest after the %WHIS word, on a
// tie the longer); "Mara@Dragon" also names her board, by its id, its whole
// name or the first letters of it, and so goes to her even when a name of
// this board's players stands in the line no nearer to the word (a local
// "Al" in "Mara@Dragon's Hall"). A name followed by "@" and a board is
// never handed to a player of this board: a board that no linked board's
// id or name fits is refused at once. The node hands the whisper to the
// link with the board as the caller named it; the link routes it to the one
// board id that answers, or tells the whisperer which ids do.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chatfiles/remote_roster.h"

namespace qb {

// What the whisperer is told when the board he named is no linked board's.
inline constexpr std::string_view kNoSuchBoardLine = "`0No linked board has that name.";

struct RemoteWhisperTarget {
  enum class Kind {
    kNone,         // no player of another board named: this board's rule decides
    kPlayer,       // player: her
    kNoSuchBoard,  // a name "@" a board that no linked board fits
    kNotThere,     // a name "@" a linked board that has nobody of that name
  };
  Kind kind = Kind::kNone;
  std::size_t player = 0;  // index into the roster
  // The target's words as they stand in the line ("MARA", "MARA@DRAGON"),
  // cut from the whisper's text.
  std::string named;
  // The board as the line names it, for the link to route by: an id, a
  // shown name or its first letters; empty when no board is named.
  std::string board;
  std::size_t at = 0;  // where the words stand
};

// A name of this board's players that the line names, where it stands.
struct LocalNamed {
  std::size_t at = 0;
  std::size_t length = 0;
};

// Where a target's name stands in the line, as ChooseWhisperTarget finds it:
// first after the %WHIS word, else first anywhere.
std::size_t WhisperNamePosition(std::string_view line, std::string_view name);

// For a typed line in upper case without codes: the roster's player it
// names, if any. A name followed by '@' must be followed by a board of hers:
// its id or whole name, or a word that begins its name (nothing after the
// '@' names no board); the board that the most of the line names wins, and
// of boards that tie the first of the roster. Of players of one name and no
// board named, the first of the roster. When a player of this board is
// named (local), only a player named with her board who stands no farther
// from the word is chosen; else a local name followed by '@' and a board is
// kNoSuchBoard or kNotThere as a remote one is.
RemoteWhisperTarget ChooseRemoteWhisperTarget(std::string_view line,
                                              std::span<const RemotePlayer> players,
                                              std::optional<LocalNamed> local = std::nullopt);

// While the board is linked: sends the typed whisper (bar.typedLine) to the
// player of another board it names and shows it to the whisperer, or tells
// him that the board or player he named is not there; true when it did
// either. False, with nothing sent or shown, when the board is not linked
// or the whisper is this board's to decide. line is the typed line in upper
// case without codes.
bool WhisperToOtherBoard(std::string_view line, std::optional<LocalNamed> local);

}  // namespace qb
