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

// One look at the mark's name: cheap enough for every post. Something at
// the name that is no plain file (a directory, a FIFO) leaves the board
// unlinked and is reported (ReportLinkFileFault).
bool BoardLinked();

// A link file that a node cannot use as one (a FIFO or a directory at its
// name, a list past its bound, an outbox that cannot be appended to or is
// full): the use goes on as on an unlinked board, and never ends the
// program. The program hears of each through the hook it sets (a node
// writes one entry in its error log per file); nullptr, the start, for
// none. Called with no failure pending.
using LinkFileFaultHook = void (*)(const std::string& file, const std::string& what);
void SetLinkFileFaultHook(LinkFileFaultHook hook);
void ReportLinkFileFault(const std::string& file, const std::string& what);

}  // namespace qb
