// On Windows a Handle is the system's handle of the object (a pointer
// value), and paths cross to the system as UTF-16. The platform's _windows
// sources convert with these, and nothing else does; the header names no
// Win32 type, as no platform header does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/handle.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {

inline void* Win(Handle handle) { return reinterpret_cast<void*>(handle.host()); }
inline void* Win(const UniqueHandle& owner) { return Win(owner.Get()); }
inline Handle WinHandle(void* handle) {
  return Handle::FromHost(reinterpret_cast<std::intptr_t>(handle));
}
// An owner for a handle just opened (INVALID_HANDLE_VALUE when the open
// failed, which is the Handle of nothing: both are -1).
inline UniqueHandle OwnWin(void* handle) { return UniqueHandle(WinHandle(handle)); }

// A name of the PC's character set (code page 437) as the system's UTF-16,
// and back (a character the PC cannot show becomes '?').
std::wstring WideFromPc(std::string_view text);
std::string PcFromWide(std::wstring_view text);

// Sets errno to the POSIX value nearest to a Win32 error code, so that the
// shared file code, which reads errno after a failed host call, reads it
// alike on both systems; returns that value.
int SetErrnoFromWin32(unsigned long error);
// The same for the calling thread's last error.
int SetErrnoFromLastError();

// Opens a host path for the access given (the system's access mask) as the
// disposition says (the system's: open an existing name, create a new one,
// ...), shared so that other nodes may read, write and delete it, never
// through a reparse point in its last place (the point itself is opened),
// and not inherited. Invalid with errno set on failure.
UniqueHandle OpenHostName(const std::string& host, unsigned long access, unsigned long disposition);
// Deletes the open file's name (the handle must have delete access): at
// once, with POSIX semantics, where the file system offers them, so that no
// "delete pending" name is left for others to trip on; else as the system
// deletes, when the last handle closes. False with errno.
bool DeleteOpenFile(Handle file);
// Opens the name and deletes it so. False with errno.
bool DeleteHostName(const std::string& host);

}  // namespace platform
