// Receipt of the node's own message file. The owner holds its own lock for
// one read and delete (a long file: for one pass of lines at a time) and
// shows the lines afterwards, so a slow caller's link never keeps the lock
// long enough for another node to count it stale.
#include "bar/receive.h"

#include <string>
#include <vector>

#include "bar/bar_state.h"
#include "bar/code_write.h"
#include "chatfiles/lock_file.h"
#include "chatfiles/mailbox.h"
#include "platform/files/io_result.h"
#include "platform/files/text_file.h"

namespace qb {

// A message file of any size is shown in passes of at most this many lines,
// each read under the lock and shown after it is released, so the node's
// memory stays small. The file stays open between passes: other nodes only
// append to it, and the pass that reaches its end deletes it under the lock.
constexpr std::size_t kLinesPerPass = 256;
// How long the owner waits for its own lock before it counts as kept by a
// live holder (another node's append takes far less).
constexpr int kOwnFilePatienceMs = 50;

void ReceiveLines(LinesLookedFor look) {
  const std::string file = MessageFileName(bar.nodeArgument);
  // An idle node's file is usually absent. Unless its bell rang (or its
  // presence check found it), it is looked for before the lock is taken,
  // so that polling an empty mailbox creates and deletes nothing in the
  // shared directory; a file that is there is read under the lock.
  if (look == LinesLookedFor::kNotYet && !FileExists(file)) return;
  // A lock that cannot be taken leaves the lines where they are: this poll
  // shows nothing (the pending failure fails the open, which clears it).
  // Nor is a lock that a live holder keeps waited for without end: the
  // node stays with its player and looks again at its next wake-up.
  if (LockFileUnlessHeld(file, kOwnFilePatienceMs) == LockTry::kHeld) return;
  // Nobody appends while the lock is held: the first short read is the end.
  platform::TextFile messages(file);
  messages.ResetUnderLock();
  if (platform::IoResult() != 0) {
    UnlockFile(file);
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(kLinesPerPass);
  for (;;) {
    // The first line is read even from an empty file, which so shows one
    // empty line.
    bool at_end = false;
    do {
      std::string line;
      messages.ReadLine(line, kReadLineWidth);
      platform::CheckIo();
      lines.push_back(std::move(line));
      at_end = messages.Eof();
    } while (!at_end && lines.size() < kLinesPerPass);
    if (at_end) {
      messages.Close();
      platform::CheckIo();
      messages.EraseRead();
    }
    UnlockFile(file);
    for (const std::string& line : lines) CodeWriteLine(line);
    if (at_end) return;
    lines.clear();
    if (!LockFile(file)) platform::CheckIo();
    messages.MayHaveGrown();
  }
}

void RemoveOwnMessagesAtEnd() {
  const std::string own = MessageFileName(bar.nodeArgument);
  platform::IoResult();
  // A live holder's lock is given up on as the poll gives it up: the end
  // is not kept waiting by a node that is stopped while it appends.
  if (LockFileUnlessHeld(own, kOwnFilePatienceMs) == LockTry::kTaken) {
    DeleteIfExists(own);
    UnlockFile(own);
  }
  platform::IoResult();
}

}  // namespace qb
