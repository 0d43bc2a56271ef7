// The chat directory: where the nodes, QUORBAR WHO and the link meet. Its
// name is line 2 of QUORBAR.dat in LORD's directory (the current one); every
// chat file (mailboxes, rescan signals, guards, the link's files) lies in
// it. This is the chat-file protocol's own state, which the program that
// speaks it fills in: the data directory once read, and a node's table of
// the nodes it believes present.
//
// The protocol never ends the program, checks no carrier and writes to no
// screen. A call that can fail returns false (an empty optional, a status)
// and leaves its failure pending as the I/O result, naming its file
// (platform/files/io_result.h); the program decides what it means: a
// node's session raises it as a run-time error (platform::CheckIo), the
// link takes it as a reason for its log. A wait for a lock runs the check
// that the program sets (lock_file.h: SetLockWaitCheck).
#pragma once

#include <array>
#include <cstddef>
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

inline constexpr std::string_view kConfigName = "QUORBAR.dat";

// The data directory from line 2 of QUORBAR.dat in the current directory,
// read under the file's lock into chat.dataDirectory.
enum class DataDirectoryRead {
  kRead,
  kLockFailed,  // the lock could not be taken: its failure is pending
  kNoFile,      // QUORBAR.dat could not be opened; nothing is pending
  // Opened, and a read of it failed: the failure is pending, and
  // chat.dataDirectory holds what was read.
  kReadFailed,
  // Read, and it holds a control character (a TAB, an ESC), which no
  // directory of the nodes' has: refused, nothing pending, and
  // chat.dataDirectory holds what was read (DataDirectoryControlByte).
  kControlByte,
};
// The place (from 0) of the first control character (below 32, 127) in a
// data directory's name, or npos.
std::size_t DataDirectoryControlByte(std::string_view directory);
[[nodiscard]] DataDirectoryRead ReadDataDirectory();

}  // namespace qb
