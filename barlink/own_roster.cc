#include "barlink/own_roster.h"

#include <algorithm>

#include "barlink/remote_text.h"
#include "chatfiles/bar_roster.h"

namespace barlink {

std::vector<std::string> OwnPlayers() {
  std::vector<std::string> names;
  for (const qb::BarPlayer& player : qb::PlayersInBar()) {
    std::string name = SafeName(player.name);
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace barlink
