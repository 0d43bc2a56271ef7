/*
 * Claims the node's guard at start and acts on the outcome: a guard gained, fresh or taken over,
 * is given back through the exit chain.
 */
#include "bar/node_guard.h"

#include <string>

#include "bar/bar_state.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "chatfiles/node_guard.h"
#include "common/file_presence.h"
#include "door/startup/startup_error.h"
#include "platform/files/io_result.h"
#include "platform/files/run_guard.h"
#include "platform/process/exit_chain.h"

namespace qb {
namespace {

// As %QUIT removes it, under its lock.
void RemoveDeadSessionsMessages() {
  const std::string own = MessageFileName(bar.nodeArgument);
  // Another node may be appending to this file, so the delete waits for the lock.
  if (!LockFile(own)) platform::CheckIo();
  DeleteIfExists(own);
  UnlockFile(own);
}

}  // namespace

void GuardNode() {
  int error = 0;
  switch (platform::HoldRunGuard(NodeGuardName(bar.nodeArgument), &error)) {
    case platform::RunGuard::kTakenOver:
      // Registered before the cleanup, so an end raised by its CheckIo still releases the guard.
      platform::AddExitStep(platform::ReleaseRunGuard);
      RemoveDeadSessionsMessages();
      return;
    case platform::RunGuard::kHeld:
      platform::AddExitStep(platform::ReleaseRunGuard);
      return;
    case platform::RunGuard::kInUse:
      // No release step: the guard belongs to the running copy.
      DoorStartupError("Node " + bar.nodeArgument.str() +
                       " is already running; this copy of it ends.");
    case platform::RunGuard::kFailed:
      return;
  }
}

}  // namespace qb
