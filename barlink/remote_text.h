// The rules every text from another board passes before it reaches a file of
// this board, and the conversions between the board's code page 437 and the
// wire's UTF-8. A remote board is a stranger: its names and texts pass the
// filter of the shared files (no control character survives), are cut to
// the bar's lengths, and a remote player is always shown with his board's
// name, so he can never look like a player of this board.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
// How a remote player is shown on this board: name@board.
std::string RemoteShownName(std::string_view name, std::string_view board_name);

// Code page 437 to UTF-8 for the wire, and back; a character that code page
// 437 lacks, and any malformed sequence, becomes '?'.
std::string ToWire(std::string_view cp437);
std::string FromWire(std::string_view utf8);

}  // namespace barlink
