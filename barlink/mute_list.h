// The players and boards this board's sysop has muted: BARLINK.MUT in the
// data directory, one a line, a board by its id or a player at a board by
// name and board id (UTF-8, letter case of the name aside); '#' begins a
// comment line, and blank lines are nothing.
//
//   # strangers we do not hear
//   bet
//   Mal@evil
//
// Nothing of a muted board reaches a node (its lines, whispers and roster);
// nothing of a muted player (his lines and whispers, his place in the
// roster). `barlink --mute X` and `--unmute X` edit the file; the link
// reads it again whenever it changes, without a restart.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace barlink {

inline constexpr std::string_view kMuteListName = "BARLINK.MUT";

struct Mute {
  std::string board;  // the board's id
  std::string name;   // the player, code page 437; empty: the whole board
  auto operator<=>(const Mute&) const = default;
};

// "board" or "name@board" (name in UTF-8, 1 to 30 characters without a
// control character; board a board id), nullopt for anything else. The
// name is kept in upper case, as it is matched.
std::optional<Mute> ParseMute(std::string_view word);
// As the word is written and logged: "bet", "MAL@evil" (UTF-8).
std::string MuteText(const Mute& mute);

class MuteList {
 public:
  // From the file's lines; those that are no mute, the bad ones, are
  // handed back (comments and blank lines are neither).
  std::vector<std::string> Set(const std::vector<std::string>& lines);
  const std::set<Mute>& mutes() const { return mutes_; }

  bool BoardMuted(std::string_view board) const;
  // The player or his board is muted; name as a message gives it.
  bool PlayerMuted(std::string_view board, std::string_view name) const;
  // The mute that silences the player, for the log: his own, else his board's.
  std::optional<Mute> MuteOf(std::string_view board, std::string_view name) const;

 private:
  std::set<Mute> mutes_;
};

// Edits the file's lines for `barlink --mute`/`--unmute`: adds the mute
// as the word writes it (false when it is no mute or there already), or
// removes every line of it (false when none was there). Other lines,
// comments included, stay as they are.
bool AddMute(std::vector<std::string>& lines, std::string_view word);
bool RemoveMute(std::vector<std::string>& lines, const Mute& mute);

}  // namespace barlink
