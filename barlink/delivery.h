// Lines from other boards into this board's mailboxes, as a node posts them:
// each a finished display line appended to NACT<n>.DAT under its lock, then
// the mailbox's bell rung, so any node of any build shows it. A mailbox
// whose lock a live holder keeps (a node stopped while it held it) is
// passed over and its lines are held, in order, until the lock is free
// (chatfiles/held_lines.h): the board's other nodes go on hearing the
// other boards, and the link's loop never waits on a frozen node.
#pragma once

#include <string>
#include <string_view>

#include "barlink/wire_format.h"
#include "chatfiles/held_lines.h"

namespace barlink {

// The display line of a remote line (chat, action, a notice or a whisper),
// in the bar's line forms with the poster, shown as name@board, in a colour
// of his own, and his text without codes or runs of blanks (remote_text.h).
// A text too long for one line that a node reads whole goes on in further
// lines (LinesReadWhole), joined by line ends, so that one append carries
// them all and no other poster's line comes between them.
std::string DisplayLine(const LineMessage& line);

// Appends the line to node n's mailbox under its lock and rings its bell,
// or holds it after those already held for that mailbox. False, with the
// reason, when the mailbox could not take it. Then, as after every
// delivery, a mailbox found taken is waited for a moment.
[[nodiscard]] bool DeliverToNode(int node, std::string_view line, std::string& error);
// To every present node (node info file INFO.<n>, looked at anew) but one
// whose bar session died (qb::NodeSessionKnownDead); the number of
// mailboxes that failed, the last reason in error.
[[nodiscard]] int DeliverToPresentNodes(std::string_view line, std::string& error);

// The node of the local player of that name in the bar (letter case aside,
// codes removed; qb::PlayersInBar, so never a node whose session died), 0
// when he is not in the bar, or -1 with the reason when the bar's files
// cannot be read.
[[nodiscard]] int NodeOfPlayer(std::string_view name, std::string& error);

// While lines are held, the loop wakes at least every kHeldRetryMs and
// looks again at each held mailbox (one look while a live holder keeps
// it), delivering what is free; a mailbox that fails is logged.
inline constexpr int kHeldRetryMs = qb::kHeldRetryMs;
bool HoldingLines();
void RetryHeldDeliveries();
// A stop: each mailbox still held gets one more look; what stays is logged,
// "<n> line(s) for node <k> could not be delivered.", as a leaving node
// tells it.
void DeliverHeldAtStop();

}  // namespace barlink
