// The players of other boards in their bars, as the link keeps them in
// BARLINK.WHO in the data directory: one line per player, the board's name
// and the player's name separated by a TAB, sorted by board and name. Read
// under the file's lock, and only while the board is linked; writes nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The bounds of the list, which the link keeps to as it writes it and a
// node as it reads it: at most kMaxRemotePlayers players (some forty
// screens of %LIST), and a file of at most kMaxRemoteRosterBytes (that
// many lines of two names of 30 characters). A node lists the first
// kMaxRemotePlayers and reads no file that is larger; each is reported
// (board_link.h: ReportLinkFileFault).
inline constexpr std::size_t kMaxRemotePlayers = 1000;
inline constexpr std::size_t kMaxRemoteRosterBytes = kMaxRemotePlayers * (2 * 30 + 1 + 2);

struct RemotePlayer {
  std::string board;  // as the board calls itself, at most 30 characters
  std::string name;   // at most 30 characters
};

// One line of the file: both fields without back-tick codes, control bytes
// shown as '.', cut to 30 characters. A line without a TAB, or with an empty
// field, names nobody.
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
