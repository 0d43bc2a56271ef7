// The players of other boards in their bars, as the link keeps them in
// BARLINK.WHO in the data directory: one line per player, the board's name
// as this board shows it, the player's name and the board's id separated by
// TABs, sorted by board and name. The link makes each board's shown name
// unique in the file, so a name names one board. Read under the file's lock,
// and only while the board is linked; writes nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A board's shown name: its own name of at most 30 characters, and, where
// another board has that name, " (id)" after it (an id has at most 32).
inline constexpr std::size_t kRemoteBoardLength = 30 + 3 + 32;

// The bounds of the list, which the link keeps to as it writes it and a
// node as it reads it: at most kMaxRemotePlayers players (some forty
// screens of %LIST), and a file of at most kMaxRemoteRosterBytes (that
// many of the longest lines: a shown board name, a name of 30 characters,
// an id of 32, two TABs and the line end). A node lists the first
// kMaxRemotePlayers and reads no file that is larger; each is reported
// (board_link.h: ReportLinkFileFault).
inline constexpr std::size_t kMaxRemotePlayers = 1000;
inline constexpr std::size_t kMaxRemoteRosterBytes =
    kMaxRemotePlayers * (kRemoteBoardLength + 1 + 30 + 1 + 32 + 2);

struct RemotePlayer {
  std::string board;  // as this board shows it, at most kRemoteBoardLength characters
  std::string name;   // at most 30 characters
  std::string id;     // the board's id; empty in a line that gives none
};

// One line of the file: board and name without back-tick codes, control
// bytes shown as '.', cut to their lengths. A line without a TAB, with an
// empty board or name, or whose third field is no board id (1 to 32 of a-z
// 0-9 _ -) names nobody.
std::optional<RemotePlayer> ParseRemotePlayer(std::string_view line);

// The other boards' players in the order of the file (chat.dataDirectory
// must be read). Empty when the board is not linked, the file is missing,
// past its bound or no plain file, or its lock cannot be taken within a
// quarter of a second; nothing when the file, once open, cannot be read
// (the failure left pending).
[[nodiscard]] std::optional<std::vector<RemotePlayer>> RemotePlayersInBar();

// "name@board", as other boards' players are shown and named.
std::string RemoteName(const RemotePlayer& player);

}  // namespace qb
