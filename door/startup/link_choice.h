// Which link reaches the caller, decided in one place from the drop file and
// the node's settings: none (local mode), the serial port of the drop file,
// the socket the BBS handed over, a connection the door opens to a port of
// the BBS, or the program's standard input and output. With it goes whether
// the telnet protocol is spoken on the link.
#pragma once

#include <cstdint>
#include <string>

#include "door/session/door_session.h"

namespace qb {

enum class LinkKind : std::uint8_t { kNone, kSerial, kSocket, kConnect, kStdio };

struct LinkChoice {
  LinkKind kind = LinkKind::kNone;
  bool telnet = false;
};

// The local logon and the maintenance run have no caller, whatever else is
// set. Otherwise standard input/output, then a CONNECT address, override the
// drop file's line; local mode is no link; a socket handed over by the drop
// file speaks telnet unless TELNET OFF, every other link only with TELNET ON.
LinkChoice ChooseCallerLink(const CallerInfo& caller, const NodeConfig& config);

// The console line after a serial link did not open: the port, the host
// device, the system's reason, and the setting that names the device.
std::string ComOpenFailureLine(int com_port);

}  // namespace qb
