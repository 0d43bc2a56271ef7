// Where the system keeps the certificates it trusts, for a TLS connection
// that is given no CA file of its own.
#pragma once

#include <string>

namespace platform {

// The directory of the system's trusted certificates, in the host's own
// spelling.
std::string SystemCaDirectory();

}  // namespace platform
