// The node control file (NODE<n>.DAT, else zizidi.ctl) and the door's
// command-line switches: who the sysop is, which drop file to read and where,
// the serial port and its table, the status line, the most minutes a caller
// may stay, and the links of a BBS of today (a connection to a port of the
// BBS, standard input and output, telnet, UTF-8). Switches are applied first and the file second,
// so a value in the file wins over the same switch; the drop file, read later, wins over both where
// it carries the same item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"

namespace qb {

// The placeholders that stand until the control file names the sysop and
// the BBS.
inline constexpr std::string_view kPlaceholderSysopFirst = "Local";
inline constexpr std::string_view kPlaceholderSysopLast = "Sysop";
inline constexpr std::string_view kPlaceholderBbsName = "Unnamed BBS";

// Sets the defaults that belong to the file, applies the switches, reads the
// control file at path (or zizidi.ctl) into the session record. Ends the
// program with the start-up error display when neither file opens or a
// BBSTYPE or STATUS value is invalid.
void ReadControlFile(std::string_view path);

// Resets startMode, dropFileDir and controlSuffix, then applies the program's
// switches in argument order; each argument is upper-cased first, and one
// that is not a switch, or a letter not known, is left alone. False when a
// switch that stands for a keyword (/A CONNECT, /T TELNET, /S STDIO, /U UTF8)
// has a value the keyword would reject; the other switches are still applied.
// The first such switch is then described in problem, when given: the
// switch as typed, the keyword and what it takes.
[[nodiscard]] bool ParseDoorSwitches(std::string* problem = nullptr);

// The address of CONNECT and /A: [host:]port, the port 1 to 65535, the host
// 127.0.0.1 when none is given ([::1]:port for an IPv6 address).
inline constexpr std::string_view kDefaultConnectHost = "127.0.0.1";
struct ConnectAddress {
  std::string host;
  std::uint16_t port = 0;
};
[[nodiscard]] bool ParseConnectAddress(std::string_view value, ConnectAddress* out);

// The control file's name with the /M suffix put before the extension of
// its last component: C:\LORD\NODE1.DAT with "AB" is C:\LORD\NODE1AB.DAT.
std::string SettleControlName(std::string_view path, std::string_view suffix);

// One line of the control file cut into its words (blanks separate them,
// nothing else does). The words are upper-cased and cut to 80; rest is
// everything after word 1, blanks trimmed at both ends, case kept, cut to 80.
struct ControlLine {
  Text<80> word1, word2, word3;
  Text<80> rest;
};
// False for an empty line, a comment (a semicolon first or second) and a
// line without any word.
[[nodiscard]] bool SplitControlLine(std::string_view line, ControlLine* out);

}  // namespace qb
