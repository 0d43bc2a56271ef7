#include "bar/node_guard.h"

#include <string>
#include <string_view>

#include "bar/bar_state.h"
#include "door/startup/startup_error.h"
#include "platform/files/run_guard.h"
#include "platform/process/exit_chain.h"

namespace qb {
namespace {

// data directory + "NACT" + node + ".RUN": beside the node's own message
// file, where every copy of that node meets; other builds never look at it.
std::string NodeGuardName(std::string_view node) {
  return bar.dataDirectory + "NACT" + std::string(node) + ".RUN";
}

}  // namespace

void GuardNode() {
  int error = 0;
  switch (platform::HoldRunGuard(NodeGuardName(bar.nodeArgument), &error)) {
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

}  // namespace qb
