// The bar's session values: what RunBar keeps for the whole session on one
// node, next to the door runtime's DoorSession record.
#pragma once

#include <array>
#include <cstdint>

#include "common/text.h"

namespace qb {

// LORD's 150 node slots. Presence flags cover nodes 0 to 149; lines go to
// nodes 1 to 149; a whisper looks at nodes 1 to 150.
inline constexpr int kPresenceNodes = 150;
inline constexpr std::string_view kBarTitle = "Live Chat In Quorvan's Bar";

struct BarSession {
  // The first argument as typed: it names the node's own files, so 01 and 1
  // are different nodes' files.
  Text<> nodeArgument;
  // Current directory + "\". Kept whole: a cut directory would name other
  // files than LORD's, and host paths are often longer than 40 characters.
  Text<> lordDirectory;
  Text<> nodeControlPath;  // LORD directory + "NODE" + node + ".DAT"
  Text<> dataDirectory;    // QUORBAR.dat line 2: empty or ending in "\"
  std::uint8_t playerNumber = 0;
  bool nodeInfoRead = false;  // the player number is valid
  bool cleanMode = false;
  // The arrival is posted and no departure yet: an end now is a departure
  // the others must see.
  bool inBar = false;
  std::array<bool, kPresenceNodes> present{};
  Text<> typedLine;
  bool handled = false;
};

extern BarSession bar;

}  // namespace qb
