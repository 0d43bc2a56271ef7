// The node's side of the link's outbox (chatfiles/link_outbox.h): the
// records of the lines this node posts, handed to the link.
#pragma once

#include <cstdint>
#include <string_view>

#include "chatfiles/link_outbox.h"

namespace qb {

// Appends the record of a line this node posts (its own node and name, the
// clock now) to the outbox and rings the link's bell, or holds it while a
// live link keeps the outbox's lock (chatfiles/held_lines.h). The caller has seen the
// board's mark. An outbox at its bound (chatfiles/link_outbox.h:
// kMaxOutboxBytes: an away link) takes no record; neither that nor a
// failed append ends the session.
void HandToLink(LinkRecordKind kind, std::string_view text, std::string_view target = {});
// A link file that cannot be used never ends the session: the post goes on
// as on an unlinked board, and each such file is told once a session, on
// the console and in the error log (LogLinkFileFault). Set at the start.
void WatchLinkFiles();
// The departure of a session that is ending without %QUIT, handed over as
// its notices to the nodes are: the lock is given up at the deadline
// (platform::MonotonicMs) and a failure drops the record, raising nothing.
void HandDepartureToLink(std::int64_t deadline_ms);

}  // namespace qb
