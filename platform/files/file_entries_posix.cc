// Directory entries on POSIX: *at calls on the located directory.
#include "platform/files/file_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/descriptor_posix.h"
#include "platform/files/file_entries_host.h"
#include "platform/files/host_io.h"
#include "platform/files/unique_handle.h"

namespace platform {

bool CreateEmptyFile(const Located& at) {
  // Read-only on purpose: closing it is no IN_CLOSE_WRITE, so nodes that
  // watch this directory do not wake for each other's lock files.
  const auto mode = static_cast<mode_t>(host_io::SharedCreationMode(at));
  const UniqueHandle fd = host_io::OpenAt(at, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
  if (!fd.Valid()) return false;
  ::fchmod(Fd(fd), mode);  // group bits the umask took, in a group's directory
  return true;
}

bool RemoveEntry(const Located& at) { return ::unlinkat(Fd(at.dir), at.name.c_str(), 0) == 0; }

// The located name of an entry that was looked at is its spelling on disk
// (the exact spelling, or the case-variant the search found).
std::string EntrySpelling(const Located& at) {
  const std::size_t slash = at.host.rfind('/');
  return slash == std::string::npos ? at.host : at.host.substr(slash + 1);
}

bool DirectoryOpenToEveryone(std::string_view dos_directory) {
  const Located at = LocateExisting(dos_directory.empty() ? std::string_view(".") : dos_directory);
  struct stat st {};
  if (at.error != 0 || ::fstatat(Fd(at.dir), at.name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
    return false;
  return (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

}  // namespace platform
