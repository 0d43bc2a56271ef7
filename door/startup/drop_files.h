// BBS drop files: the small file a BBS writes before it starts the door,
// telling who the caller is, how long the caller may stay, on which port and
// at what speed, and what the caller's terminal can show. ReadDropFile picks
// the reader of dropFileType from one table; the local logon and the
// maintenance run stand in for a reader when there is no BBS behind the door.
#pragma once

#include <cstdint>
#include <string>

#include "door/session/door_session.h"

namespace qb {

// Reads the drop file of door.config.dropFileType from door.config.dropFileDir
// over the caller as the switches and the control file left it (node, port,
// locked speed), upper-cases the caller's names, cuts minutesAllowed down to
// maxTime and returns the caller. Ends the program with the start-up error
// display when the file cannot be opened.
CallerInfo ReadDropFile(CallerInfo caller);

// DORINFO<c>.DEF: c is "1" for type 9, A-Z for nodes 10-35, else the node in
// decimal.
std::string DorinfoFileName(std::uint8_t drop_file_type, std::uint8_t node);

// A single-precision value in Microsoft Binary Format: three mantissa bytes,
// low first, the sign in the top bit of the third, the exponent byte last.
double MbfSingleToDouble(const unsigned char bytes[4]);

}  // namespace qb
