// The chat directory: where the nodes, QUORBAR WHO and the link meet. Its
// name is line 2 of QUORBAR.dat in LORD's directory (the current one); every
// chat file (mailboxes, rescan signals, guards, the link's files) lies in
// it. This is the chat-file protocol's own state, which the program that
// speaks it fills in: the data directory once read, and a node's table of
// the nodes it believes present.
#pragma once

#include <array>
#include <string_view>

#include "common/text.h"

namespace qb {

// LORD's 150 node slots. Presence flags cover nodes 0 to 149; lines go to
// nodes 1 to 149; a whisper looks at nodes 1 to 150.
inline constexpr int kPresenceNodes = 150;
// What a player's location file OUT.<p> holds while he is in the bar.
inline constexpr std::string_view kBarTitle = "Live Chat In Quorvan's Bar";

struct ChatDirectory {
  Text<> dataDirectory;  // QUORBAR.dat line 2: empty or ending in "\"
  std::array<bool, kPresenceNodes> present{};
};

extern ChatDirectory chat;

// The data directory from line 2 of QUORBAR.dat, read under the file's lock
// into chat.dataDirectory; false, and nothing read, when the lock cannot be
// taken or QUORBAR.dat cannot be opened.
bool ReadDataDirectory();

}  // namespace qb
