// The presence table and the rescan signals that keep it current.
#include "chatfiles/presence.h"

#include "chatfiles/chat_directory.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/node_guard.h"
#include "common/strings.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_entries.h"
#include "platform/files/io_result.h"

namespace qb {

std::string InfoFileName(std::string_view node) { return "INFO." + std::string(node); }
std::string InfoFileName(int node) { return InfoFileName(DecimalText(node)); }

void ScanPresence(int first_node) {
  for (int n = first_node; n < kPresenceNodes; ++n) {
    chat.present[static_cast<std::size_t>(n)] = FileExists(InfoFileName(n));
  }
}

bool NodePresent(int node) {
  return node >= 0 && node < kPresenceNodes && chat.present[static_cast<std::size_t>(node)];
}

bool NodeHasReader(int node) {
  switch (NodeGuardHolder(node)) {
    case platform::GuardHolder::kAlive:
      return true;
    case platform::GuardHolder::kDead:
      return false;
    case platform::GuardHolder::kNone:
    case platform::GuardHolder::kUnknown:
      break;
  }
  return FileExists(InfoFileName(node));
}

std::string RescanSignalName(std::string_view node) {
  return chat.dataDirectory + "RESCAN" + std::string(node) + ".NOW";
}

bool SignalPresentNodes() {
  for (int n = 1; n < kPresenceNodes; ++n) {
    if (!NodePresent(n)) continue;
    const std::string signal = RescanSignalName(DecimalText(n));
    if (!LockFile(signal)) return false;  // its failure is pending
    // A signal that is there already says the same: it is left as it is, so
    // a node need not be able to write another user's signal.
    const int created = platform::CreateNewFile(signal);
    if (created != platform::kNoError && created != platform::kFileExists) {
      platform::SetIoResult(created);
    }
    const bool failed = platform::PendingIoResult() != 0;
    UnlockFile(signal);
    if (failed) return false;
  }
  return true;
}

}  // namespace qb
