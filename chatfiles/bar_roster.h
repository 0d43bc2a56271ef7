// Who is in the bar: the players whose location file OUT.<p> in LORD's
// directory names the bar and who are online on a node, that is, whose
// record number line 1 of some node info file INFO.<n> gives. A location
// file that a crashed host left behind names nobody online and so lists no
// one, and a node whose bar session died (its guard held by nobody) puts
// nobody in the bar. Read from the LORD directory (the current one), under
// the locks of the location files and of PLAYER.DAT, as a node reads them;
// writes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qb {

struct BarPlayer {
  int record = 0;    // the player's record in PLAYER.DAT
  int node = 0;      // the node he is online on (the lowest, if several)
  std::string name;  // as PLAYER.DAT holds it, back-tick codes included
  // Line 6 of that node's info file: the name LORD gives him there (codes
  // included), by which a whisper finds him.
  std::string onlineName;
};

// The players in the bar, in order of their records; nothing when a
// location file or PLAYER.DAT cannot be read, the failure left pending.
[[nodiscard]] std::optional<std::vector<BarPlayer>> PlayersInBar();

}  // namespace qb
