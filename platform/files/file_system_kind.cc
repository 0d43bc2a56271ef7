// File system kinds: the kind of a file's directory, asked once per
// directory on every system.
#include "platform/files/file_system_kind.h"

#include <string>
#include <vector>

#include "platform/files/host_path.h"

namespace platform {

FileSystemKind KindOfHostFile(const std::string& host_file) {
  struct DirectoryKind {
    std::string host_directory;
    FileSystemKind kind;
  };
  // A process uses a handful of directories; past this many, the rest are
  // asked at every use.
  constexpr std::size_t kKnownDirectories = 64;
  static std::vector<DirectoryKind> known;
  const std::string directory = DirectoryOf(AbsoluteHostPath(host_file));
  for (const DirectoryKind& entry : known) {
    if (entry.host_directory == directory) return entry.kind;
  }
  const FileSystemKind kind = HostFileSystemKind(directory.c_str());
  if (known.size() < kKnownDirectories) known.push_back({directory, kind});
  return kind;
}

}  // namespace platform
