// Lines from other boards into this board's mailboxes, as a node posts them:
// each a finished display line appended to NACT<n>.DAT under its lock, then
// the mailbox's bell rung, so any node of any build shows it.
#pragma once

#include <string>
#include <string_view>

#include "barlink/wire_format.h"

namespace barlink {

// The display line of a remote line (chat, action, a notice or a whisper),
// in the bar's own line forms, the poster shown as name@board.
std::string DisplayLine(const LineMessage& line);

// Appends the line to node n's mailbox under its lock, as a node appends
// (chatfiles/mailbox.h), and rings its bell. False, with the reason, when
// the mailbox could not take it.
bool DeliverToNode(int node, std::string_view line, std::string& error);
// To every present node (node info file INFO.<n>, looked at anew) but one
// whose bar session died (qb::NodeSessionKnownDead); the number of
// mailboxes that failed, the last reason in error.
int DeliverToPresentNodes(std::string_view line, std::string& error);

// The node of the local player of that name in the bar (letter case aside,
// codes removed; qb::PlayersInBar, so never a node whose session died), 0
// when he is not in the bar, or -1 with the reason when the bar's files
// cannot be read.
int NodeOfPlayer(std::string_view name, std::string& error);

}  // namespace barlink
