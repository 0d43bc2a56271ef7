// What kind of file system a directory lies on, as far as the sharing of
// files between nodes cares: a local one, whose changes inotify reports and
// whose advisory locks every node sees, or a network one, which reports
// nothing another machine does and may or may not share advisory locks.
#pragma once

#include <string>

namespace platform {

enum class FileSystemKind {
  kLocal,               // inotify sees every change; advisory locks are shared
  kNetworkSharedLocks,  // NFS, SMB/CIFS: no events across machines, locks shared
  kNetworkNoLocks,      // FUSE mounts (sshfs) and the rest: no events, no shared locks
};

// The kind of the file system holding a host path.
FileSystemKind HostFileSystemKind(const char* host_path);

// The kind of the directory holding a host file, looked up once per
// directory (known by its absolute path): the nodes ask at many file
// operations, and a directory does not move to another file system while
// they run.
FileSystemKind KindOfHostFile(const std::string& host_file);

inline bool IsNetworkFileSystem(FileSystemKind kind) { return kind != FileSystemKind::kLocal; }

}  // namespace platform
