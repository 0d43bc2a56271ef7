// How a player's name is shown in the lines the nodes write. Another
// board's player is shown as name@board, so the '@' is the mark of a remote
// player: an '@' inside a name, of this board or another, is shown as '_',
// and the one '@' that a line can show in a name is the one between a remote
// player and his board. A name without '@' is shown as it is.
#pragma once

#include <string>
#include <string_view>

namespace qb {

inline constexpr char kBoardMark = '@';
inline constexpr char kBoardMarkInName = '_';

// The name with each '@' that is a character of it shown as '_'; back-tick
// codes (a "`@" is one) are left as they are.
std::string ShownName(std::string_view name);

}  // namespace qb
