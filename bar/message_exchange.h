// The exchange of chat lines between nodes. A node that has something to say
// appends a finished display line (with back-tick codes) to the message file
// NACT<n>.DAT of every node it believes present; each node shows and deletes
// the lines in its own message file while its player is not typing. All
// files lie in the data directory and every access is bracketed by the
// file's lock (chatfiles/mailbox.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "chatfiles/mailbox.h"
#include "common/text.h"

namespace qb {

// Whether the lines a typed line makes (chat, action, whisper), as written
// with the poster's name and codes, are read whole: the bar's line editor
// takes no character past this.
bool TypedLineFits(std::string_view typed);

// Rebuilds the presence table when the node's own rescan signal exists, and
// consumes the signal.
void RescanIfSignalled();
// Takes the node's waiting lines in one locked read, deletes the file, and
// only then shows them, so the lock is never held while lines go out.
void ReceiveLines();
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
// Removes the node's own message file unseen, under its lock, as the
// %QUIT does: for a session that ends without it, from the exit chain, so
// that the node's next caller is not shown what was meant for this one. A
// lock that a live holder keeps leaves the file; nothing raises.
void RemoveOwnMessagesAtEnd();
// Handles a typed line that contains %WHIS: sends it to the one player named
// right after the word (of this board; while the board is linked, else of
// another board), or says that nobody of that name is in the bar.
void Whisper();

// The whisper target's choice, for a typed line in upper case without codes
// and the candidates' names likewise: the index of the candidate whose name
// begins nearest after the %WHIS word (a name found only before it ranks
// last; on a tie the longer name), or -1 when none occurs. Empty names never
// match.
int ChooseWhisperTarget(std::string_view line, std::span<const std::string> names);
// Cuts the %WHIS word (and the character after it) and then the target's
// name from the typed line: its first occurrence at or after the place of
// the word, else its first occurrence anywhere, else nothing.
void CutWhisperWords(Text<>& line, std::string_view name);

}  // namespace qb
