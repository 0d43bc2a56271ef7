/*
 * Reads the bar's players, passes each name through SafeName and returns the names sorted, leaving
 * out those that come back empty.
 */
#include "barlink/own_roster.h"

#include <algorithm>

#include "barlink/link_files.h"
#include "barlink/log.h"
#include "barlink/remote_text.h"
#include "chatfiles/bar_roster.h"

namespace barlink {

std::optional<std::vector<std::string>> OwnPlayers() {
  // The last reason logged, so that a lasting fault is logged once.
  static std::string logged;
  const std::optional<std::vector<qb::BarPlayer>> players = qb::PlayersInBar();
  if (!players) {
    const std::string error = TakeFailure();
    if (error != logged) Log("cannot read who is in the bar: " + error);
    logged = error;
    return std::nullopt;
  }
  // A good read forgets the reason, so the same fault is logged anew if it comes back later.
  logged.clear();
  std::vector<std::string> names;
  for (const qb::BarPlayer& player : *players) {
    std::string name = SafeName(player.name);
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace barlink
