/*
 * Builds guard names from chat.dataDirectory, which must be set first, and probes the guard anew
 * on each call; kNone, kAlive and kUnknown alike make NodeSessionKnownDead false.
 */
#include "chatfiles/node_guard.h"

#include "chatfiles/board_link.h"
#include "chatfiles/chat_directory.h"
#include "common/strings.h"

namespace qb {

std::string NodeGuardName(std::string_view node) {
  return chat.dataDirectory + "NACT" + std::string(node) + ".RUN";
}

platform::GuardHolder NodeGuardHolder(int node) {
  return platform::ProbeRunGuard(NodeGuardName(DecimalText(node)));
}

std::string LinkGuardName() { return LinkFileName(kLinkGuardFileName); }

bool NodeSessionKnownDead(int node) {
  return NodeGuardHolder(node) == platform::GuardHolder::kDead;
}

}  // namespace qb
