// What a descriptor handed to the program is, in words for the console: a
// BBS names the caller's connection by its number, and a wrong number must
// end the start-up with a clear message instead of reading the wrong stream.
#pragma once

#include <string>

#include "platform/files/handle.h"

namespace platform {

// "a stream socket", "a listening socket", "a datagram socket", "a pipe",
// "a regular file", "a terminal", ...; "not open" when it is not open.
std::string DescribeDescriptor(Handle handle);

// Empty when the handle is an open stream socket that is not listening (a caller's
// connection), else the message: "descriptor 5 is a pipe".
std::string CheckStreamSocket(Handle handle);

}  // namespace platform
