// The bar's session values: what RunBar keeps for the whole session on one
// node, next to the door runtime's DoorSession record and the chat files'
// state (chatfiles/chat_directory.h: the data directory, the presence table).
#pragma once

#include <cstdint>

#include "chatfiles/chat_directory.h"
#include "common/text.h"

namespace qb {

struct BarSession {
  // The first argument as typed: it names the node's own files, so 01 and 1
  // are different nodes' files.
  Text<> nodeArgument;
  // Current directory + "\". Kept whole: a cut directory would name other
  // files than LORD's, and host paths are often longer than 40 characters.
  Text<> lordDirectory;
  Text<> nodeControlPath;  // LORD directory + "NODE" + node + ".DAT"
  std::uint8_t playerNumber = 0;
  bool nodeInfoRead = false;  // the player number is valid
  bool cleanMode = false;
  // The arrival is posted and no departure yet: an end now is a departure
  // the others must see.
  bool inBar = false;
  Text<> typedLine;
  bool handled = false;
};

extern BarSession bar;

}  // namespace qb
