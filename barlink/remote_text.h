// The rules every text from another board passes before it reaches a file of
// this board, and the conversions between the board's code page 437 and the
// wire's UTF-8. A remote board is a stranger: its names and texts pass the
// filter of the shared files (no control character survives), are cut to
// the bar's lengths, and a remote player is always shown with his board's
// name, so he can never look like a player of this board. Nor may his text
// draw in the bar's colours or fake a row of its own: the nodes get it
// without back-tick codes and with no run of blanks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chatfiles/board_link.h"
#include "chatfiles/link_outbox.h"

namespace barlink {

// The lengths of the link's files (chatfiles/link_outbox.h).
inline constexpr std::size_t kMaxName = qb::kLinkNameLength;
inline constexpr std::size_t kMaxText = qb::kLinkTextLength;

// Every byte below 32, 127 and 255 becomes '.', then the text is cut to max
// characters: what the nodes write into the link's files.
inline std::string SharedFileText(std::string_view text, std::size_t max) {
  return qb::LinkFieldText(text, max);
}
// A name or board name: back-tick codes removed, filtered and cut to 30, and
// blanks at either end trimmed (a name of blanks alone shows nobody).
std::string SafeName(std::string_view name);
// How a remote player is shown on this board: name@board, with an '@'
// inside either shown as '_' (chatfiles/shown_name.h), so that the board
// is never in doubt.
std::string RemoteShownName(std::string_view name, std::string_view board_name);

// A remote text as the nodes are given it: every back-tick code taken out
// (a back-tick whose follower forms no code stays with it, as the bar shows
// both) and every run of blanks made one blank. Nothing else is changed.
std::string RemoteText(std::string_view text);

// A display line that begins with head (its own codes and the poster) and
// goes on with a remote text, as lines of at most width characters, which
// a node reads whole: where the text does not fit, each further line has
// the head again and the rest of the text, so that every row that begins a
// line shows who is speaking. A line is broken after a blank in the last
// half of its room, else where the room ends, and never inside a back-tick
// and its follower; no character of the text is lost.
std::vector<std::string> LinesReadWhole(std::string_view head, std::string_view text,
                                        std::size_t width);

// Code page 437 to UTF-8 for the wire, and back; a character that code page
// 437 lacks, and any malformed sequence, becomes '?'.
std::string ToWire(std::string_view cp437);
std::string FromWire(std::string_view utf8);

}  // namespace barlink
