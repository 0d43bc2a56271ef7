// On a POSIX system a Handle is a file descriptor. The platform's _posix
// sources convert between the two with these, and nothing else does.
#pragma once

#include "platform/files/handle.h"
#include "platform/files/unique_handle.h"

namespace platform {

inline int Fd(Handle handle) { return static_cast<int>(handle.host()); }
inline int Fd(const UniqueHandle& owner) { return Fd(owner.Get()); }
inline Handle FdHandle(int fd) { return Handle::FromHost(fd); }
// An owner for a descriptor just opened (-1 when the open failed).
inline UniqueHandle OwnFd(int fd) { return UniqueHandle(FdHandle(fd)); }

}  // namespace platform
