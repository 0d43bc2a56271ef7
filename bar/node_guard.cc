#include "bar/node_guard.h"

#include <string>
#include <string_view>

#include "bar/bar_state.h"
#include "bar/lock_file.h"
#include "bar/message_exchange.h"
#include "common/file_presence.h"
#include "common/strings.h"
#include "door/startup/startup_error.h"
#include "platform/files/io_result.h"
#include "platform/process/exit_chain.h"

namespace qb {
namespace {

// data directory + "NACT" + node + ".RUN": beside the node's own message
// file, where every copy of that node meets; other builds never look at it.
std::string NodeGuardName(std::string_view node) {
  return bar.dataDirectory + "NACT" + std::string(node) + ".RUN";
}

// As %QUIT removes it, under its lock.
void RemoveDeadSessionsMessages() {
  const std::string own = MessageFileName(bar.nodeArgument);
  if (!LockFile(own)) platform::CheckIo();
  DeleteIfExists(own);
  UnlockFile(own);
}

}  // namespace

void GuardNode() {
  int error = 0;
  switch (platform::HoldRunGuard(NodeGuardName(bar.nodeArgument), &error)) {
    case platform::RunGuard::kTakenOver:
      platform::AddExitStep(platform::ReleaseRunGuard);
      RemoveDeadSessionsMessages();
      return;
    case platform::RunGuard::kHeld:
      platform::AddExitStep(platform::ReleaseRunGuard);
      return;
    case platform::RunGuard::kInUse:
      DoorStartupError("Node " + bar.nodeArgument.str() +
                       " is already running; this copy of it ends.");
    case platform::RunGuard::kFailed:
      return;
  }
}

platform::GuardHolder NodeGuardHolder(int node) {
  return platform::ProbeRunGuard(NodeGuardName(DecimalText(node)));
}

bool NodeSessionKnownDead(int node) {
  return NodeGuardHolder(node) == platform::GuardHolder::kDead;
}

}  // namespace qb
