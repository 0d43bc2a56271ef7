// File system kinds from statfs's magic numbers.
#include "platform/files/file_system_kind.h"

#include <sys/vfs.h>

#include <array>
#include <cstdint>

namespace platform {
namespace {

struct MagicKind {
  std::uint32_t magic;
  FileSystemKind kind;
};

// The network file systems a BBS's nodes are found sharing a directory on.
constexpr std::array kNetworkMagics{
    MagicKind{0x00006969u, FileSystemKind::kNetworkSharedLocks},  // NFS
    MagicKind{0x0000517Bu, FileSystemKind::kNetworkSharedLocks},  // SMB
    MagicKind{0xFF534D42u, FileSystemKind::kNetworkSharedLocks},  // CIFS
    MagicKind{0xFE534D42u, FileSystemKind::kNetworkSharedLocks},  // SMB2
    MagicKind{0x00C36400u, FileSystemKind::kNetworkSharedLocks},  // Ceph
    MagicKind{0x65735546u, FileSystemKind::kNetworkNoLocks},      // FUSE (sshfs and others)
    MagicKind{0x01021997u, FileSystemKind::kNetworkNoLocks},      // 9P
    MagicKind{0x5346414Fu, FileSystemKind::kNetworkNoLocks},      // AFS
    MagicKind{0x73757245u, FileSystemKind::kNetworkNoLocks},      // Coda
};

}  // namespace

FileSystemKind HostFileSystemKind(const char* host_path) {
  struct statfs info {};
  if (statfs(host_path, &info) != 0) return FileSystemKind::kLocal;
  const auto magic = static_cast<std::uint32_t>(info.f_type);
  for (const MagicKind& entry : kNetworkMagics) {
    if (entry.magic == magic) return entry.kind;
  }
  return FileSystemKind::kLocal;
}

}  // namespace platform
