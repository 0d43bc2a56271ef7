// A connection to HOST:PORT: the link of a door whose BBS keeps the caller's
// telnet side and opens a local port for the door to connect back to.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/handle.h"

namespace platform {

struct HostPort {
  std::string host;  // 127.0.0.1 when none was given
  std::string port;  // digits, 1 to 65535
};

// Reads "HOST:PORT", "[IPV6]:PORT", ":PORT" or "PORT". Empty error on success.
HostPort ParseHostPort(std::string_view text, std::string& error);

// Connects (names are resolved, numeric addresses taken as they are) within
// timeout_ms. The socket's handle (not inherited) on success, else no
// handle and error:
// "cannot connect to 127.0.0.1:2323: Connection refused".
[[nodiscard]] Handle ConnectTcp(std::string_view host_port, int timeout_ms, std::string& error);

}  // namespace platform
