// Whether this board's bar is linked to the bars of other boards. The link
// program leaves its mark in the data directory when it starts and keeps it
// until the sysop unlinks the board, also while the link itself is down, so
// that the nodes go on handing it their lines. A board without the mark
// neither writes nor reads any file of the link.
#pragma once

#include <string>
#include <string_view>

namespace qb {

// The link's files in the data directory, spelled as every node and the
// link spell them.
inline constexpr std::string_view kLinkMarkName = "BARLINK.ON";
inline constexpr std::string_view kLinkOutboxName = "BARLINK.DAT";
inline constexpr std::string_view kRemoteRosterName = "BARLINK.WHO";
// The running link's guard (node_guard.h), which only the link looks at.
inline constexpr std::string_view kLinkGuardFileName = "BARLINK.RUN";

// data directory + the name
std::string LinkFileName(std::string_view name);

// A field of a link file as it is written and read: at most max bytes, each
// control byte (below 32, 127) and byte 255 made a '.', so that no field
// holds a TAB or a line end and nothing in it can steer a terminal.
std::string LinkFieldText(std::string_view text, std::size_t max);

// One look at the mark's name: cheap enough for every post.
bool BoardLinked();

}  // namespace qb
