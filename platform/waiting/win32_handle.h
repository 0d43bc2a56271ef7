// On Windows a Handle is a HANDLE (or, for a socket, a SOCKET). The waits'
// _windows sources convert between the two with these (a HANDLE is the
// system's name for void*).
#pragma once

#include <cstdint>

#include "platform/files/handle.h"

namespace platform {

inline void* Win32(Handle handle) { return reinterpret_cast<void*>(handle.host()); }
// No handle for the two values the system gives for none (null and
// INVALID_HANDLE_VALUE, which is -1).
inline Handle FromWin32(void* handle) {
  const auto value = reinterpret_cast<std::intptr_t>(handle);
  if (value == 0 || value == -1) return Handle();
  return Handle::FromHost(value);
}

}  // namespace platform
