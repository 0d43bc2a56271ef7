// Lines from other boards into this board's mailboxes, as a node posts them:
// each a finished display line appended to NACT<n>.DAT under its lock, then
// the mailbox's bell rung, so any node of any build shows it. A mailbox
// whose lock a live holder keeps (a node stopped while it held it) is
// passed over and its lines are held, in order, until the lock is free
// (chatfiles/held_lines.h): the board's other nodes go on hearing the
// other boards, and the link's loop never waits on a frozen node.
// Each line is noted in BARLINK.GOT (link_state.h) mailbox by mailbox, right
// after each append, so a link killed at any moment hands a line the broker
// gives it again only to the nodes that lack it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "barlink/link_state.h"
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

// Appends a line of the link's own (no line of another board, so not
// noted) to node n's mailbox under its lock and rings its bell, or holds it
// after those already held for that mailbox. False, with the reason, when
// the mailbox could not take it. Then, as after every delivery, a mailbox
// found taken is waited for a moment.
[[nodiscard]] bool DeliverToNode(int node, std::string_view line, std::string& error);

// The nodes a line of another board goes to: every present node (node info
// file INFO.<n>, looked at anew) but one whose bar session died
// (qb::NodeSessionKnownDead).
std::vector<int> PresentNodes();

// The lines of other boards on their way into the mailboxes. One at a time
// (the link's loop); it owns the chat files' hook for held lines while it
// lives.
class Deliveries {
 public:
  explicit Deliveries(DeliveredIds& notes);
  ~Deliveries();
  Deliveries(const Deliveries&) = delete;
  Deliveries& operator=(const Deliveries&) = delete;

  // What an earlier run noted of a line that was not done: these nodes have
  // it, so the broker's next copy goes only to the others.
  void Served(const std::string& id, const std::vector<int>& nodes);

  // Appends the display line to each of the nodes' mailboxes (that has not
  // had it) under its lock and rings its bell, or holds it after those
  // already held for that mailbox; each append is noted before the lock is
  // released, and the line is noted done once every node has it or was
  // given up (at once when there are none). Then, as after every delivery,
  // a mailbox found taken is waited for a moment. The number of mailboxes
  // that could not take it, the last reason in error. A note that cannot
  // be written is logged (once for each cause).
  [[nodiscard]] int Deliver(const DeliveredId& line, std::string_view shown,
                            const std::vector<int>& nodes, std::string& error);

 private:
  struct Owed {
    DeliveredId line;
    std::string head;        // its records' (RecordHead)
    std::vector<int> nodes;  // still to have it
  };
  // The chat files' hook: what became of marked lines for a node.
  void Settled(int node, const std::vector<qb::LineMark>& marks, bool appended);
  void Write(const std::vector<DeliveryNote>& notes);
  void LogNoteError(const std::string& error);

  DeliveredIds& notes_;
  std::map<qb::LineMark, Owed> owed_;  // lines some node is still owed, by their mark
  std::unordered_map<std::string, std::vector<int>> served_;  // by an earlier run
  qb::LineMark last_ = 0;
  std::string noteError_;               // the last one logged
  std::vector<DeliveryNote> notes_of_;  // those of one settling (its room is kept)
};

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
