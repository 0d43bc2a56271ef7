// The link's outbox: while the board is linked, every line a node posts
// goes to the link as one record appended to BARLINK.DAT in the data
// directory, under its lock as a mailbox is appended to, and the link's bell
// is rung. The link takes records out once the broker has them, so lines
// posted while the link is down wait here.
//
// One record is one line of six fields separated by TAB:
//   kind TAB seconds TAB node TAB name TAB target TAB text
// Every control byte (below 32, 127) and byte 255 in the node, name, target
// and text is written as '.', so no field holds a TAB or a line end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chatfiles/remote_roster.h"

namespace qb {

enum class LinkRecordKind : char {
  kChat = 'C',
  kAction = 'A',  // the text is what follows the name
  kEntered = 'E',
  kLeft = 'L',
  kWhisper = 'W',  // to a player of another board: the target is name@board
};

inline constexpr std::size_t kLinkNameLength = 30;
// name@board, the board as long as another board's shown name may be.
inline constexpr std::size_t kLinkTargetLength = kLinkNameLength + 1 + kRemoteBoardLength;
inline constexpr std::size_t kLinkTextLength = 255;

struct LinkRecord {
  LinkRecordKind kind = LinkRecordKind::kChat;
  std::int64_t seconds = 0;  // the poster's clock, Unix seconds
  std::string_view node;     // the node argument as typed
  std::string_view name;     // without back-tick codes
  std::string_view target;   // empty but for a whisper
  std::string_view text;     // empty for the entered and left notices
};

// The record as it is written, without its line end: fields filtered and
// cut to their lengths.
std::string LinkRecordLine(const LinkRecord& record);

// The outbox's bound, one figure for the nodes and the link. The link
// sends what waits at the network's pace and drops what is older than its
// max_age; at the defaults (300 s, 5 lines a second) that is 1,500 records
// worth keeping, of some 60 bytes each in chat and at most some 370. A
// node hands the link nothing more while the outbox holds kMaxOutboxBytes
// (an away link or broker): room for every record of the defaults' window
// at its longest, and for some 10,000 of a usual length.
inline constexpr std::uint64_t kMaxOutboxBytes = std::uint64_t{1024} * 1024;
// Whether a record may be added now: the outbox is under its bound. One
// look at its name; a full outbox or something there that is no plain file
// is reported (board_link.h: ReportLinkFileFault).
bool OutboxTakesRecords();

}  // namespace qb
