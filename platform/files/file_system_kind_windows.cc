// File system kinds on Windows: a share of another machine (a mapped
// drive or a UNC path) is a network file system whose byte-range locks
// the server keeps for every client; what lies on a drive of this machine
// is local.
#include "platform/files/file_system_kind.h"

#include <windows.h>

#include <vector>

#include "platform/files/descriptor_windows.h"

namespace platform {

FileSystemKind HostFileSystemKind(const char* host_path) {
  const std::wstring path = WideFromPc(host_path);
  std::vector<wchar_t> volume(path.size() + MAX_PATH);
  if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return FileSystemKind::kLocal;
  }
  const std::wstring root(volume.data());
  if (root.rfind(L"\\\\", 0) == 0) return FileSystemKind::kNetworkSharedLocks;
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE ? FileSystemKind::kNetworkSharedLocks
                                                       : FileSystemKind::kLocal;
}

}  // namespace platform
