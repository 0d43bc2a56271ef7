// This board's players in the bar, as the link publishes them: the bar's
// own roster (qb::PlayersInBar), names without their codes, in order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace barlink {

// Nothing when the bar's files cannot be read: that is logged (once while
// the same reason lasts), and the list last published stands.
std::optional<std::vector<std::string>> OwnPlayers();

}  // namespace barlink
