// The exchange of chat lines between nodes. A node that has something to say
// appends a finished display line (with back-tick codes) to the message file
// NACT<n>.DAT of every node it believes present; each node shows and deletes
// the lines in its own message file while its player is not typing. All
// files lie in the data directory and every access is bracketed by the
// file's lock (chatfiles/mailbox.h).
// This part: posts (bar/receive.h is the receipt, bar/whisper.h whispers).
#pragma once

#include <string_view>

namespace qb {

// Whether the lines a typed line makes (chat, action, whisper), as written
// with the poster's name and codes, are read whole: the bar's line editor
// takes no character past this.
bool TypedLineFits(std::string_view typed);

// Rebuilds the presence table when the node's own rescan signal exists, and
// consumes the signal.
void RescanIfSignalled();
// Appends a chat or action line to the message file of every present node
// that still has a reader (chatfiles/presence.h; the own node included). With clean
// mode on, the text is filtered once. While the board is linked, the line
// goes to the link's outbox too.
void PostLine(std::string_view text, bool is_action);

// The notices of a player's arrival and departure, posted as actions
// (kEnteredText, kLeftText).
enum class BarNotice { kEntered, kLeft };
void PostNotice(BarNotice notice);
// The departure of a session that ends without %QUIT (a hang-up, the time
// used up, the sysop's eject or break key), posted from its exit chain: the
// departure notice to every other present node that has a reader (and to
// the link of a linked board). It never waits long: a lock still taken
// after kDepartureWaitMs is passed over, and a message file that cannot be
// written is skipped. The node's own file gets no copy.
inline constexpr int kDepartureWaitMs = 1000;
void PostDeparture();
}  // namespace qb
