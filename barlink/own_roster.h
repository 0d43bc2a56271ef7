// This board's players in the bar, as the link publishes them: the bar's
// own roster (qb::PlayersInBar), names without their codes, in order.
#pragma once

#include <string>
#include <vector>

namespace barlink {

std::vector<std::string> OwnPlayers();

}  // namespace barlink
