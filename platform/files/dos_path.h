// DOS paths on the host.
//
// The system spells paths as DOS does (C:\LORD\NODE1.DAT, QUORBAR.dat, D:\,
// \). Both separators are accepted. A leading "X:" names a drive; drives map to
// host directories through QUORBAR_DRIVE_<L>, and C: defaults to the host root.
// A path that starts with a separator is relative to the current drive's root;
// any other is relative to the current directory. Every component is matched
// without regard to letter case: the exact spelling first, then a search.
//
// A path is reached beneath its base (the working directory, or the drive's
// root, opened once): no directory part of it below that base may be a
// link, so a link planted in a drive leads nowhere outside it (such a part
// is a missing path, 3). The file layer acts on what it located through the
// directory's handle and the last name, never through
// the host path again, so a directory swapped for a link after the walk
// changes nothing. The drive's own root may be spelled through links: it is
// the sysop's setting.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/handle.h"
#include "platform/files/unique_handle.h"

namespace platform {

struct HostPath {
  std::string host;  // the resolved host path; empty when error != 0
  int error = 0;     // 0, or the DOS code (2 file not found, 3 path not found, ...)
};

// A located path: the directory holding its last component, open, and that
// component's name in it. Operations act on the name in dir.
struct Located {
  Handle dir;  // the working directory, a drive's root kept open, or owned_dir
  std::shared_ptr<const UniqueHandle> owned_dir;  // the directory, when opened (or kept) for it
  std::string name;  // one component as on disk (or as spelled); "." for the directory itself
  std::string host;  // the host path, for what names it (the file-system kind, messages)
  int error = 0;     // 0, or the DOS code; dir is no handle then
};

// As the Resolve functions below, each by the same rules for its last
// component.
Located LocateExisting(std::string_view dos_path);
Located LocateForCreate(std::string_view dos_path);
Located LocateAsSpelled(std::string_view dos_path);
// LocateForCreate after the exact spelling of the last component was found
// missing: the case-variant search alone, without a second look at it.
Located LocateForCreateAfterMiss(std::string_view dos_path);
// LocateExisting likewise.
Located LocateExistingAfterMiss(std::string_view dos_path);

// A directory known to be the one its path names, without a look: a
// doorbell in it rang, and a ring comes by the bell's path. Until the next
// wait clears it, a kept handle of that directory (by its identity) is used
// without looking at its path again, so a node reading its file after a
// ring makes no call to check its directory.
void VouchForDirectory(std::uint64_t device, std::uint64_t inode);
void ClearVouchedDirectories();
// Whether the directory of that identity is vouched for now (the resolver
// asks before it looks at a kept directory's path).
bool DirectoryIsVouchedFor(std::uint64_t device, std::uint64_t inode);

// Resolves a path whose every component must exist (open for reading, delete).
// A missing last component gives 2, a missing directory on the way gives 3,
// an unmapped drive gives 3.
HostPath ResolveExisting(std::string_view dos_path);

// Resolves a path for creating a file: every directory must exist (else 3);
// the last component takes the spelling of an existing case-variant, else the
// name as the system spells it.
HostPath ResolveForCreate(std::string_view dos_path);

// Resolves the directories of a path as above and keeps its last component
// as the system spells it, without looking at it: for a name every node
// spells the same (a lock file), and for the first try of an open, which
// itself tells whether that spelling is there. A path that names a directory
// (a trailing separator, "." or "..") resolves as ResolveForCreate does.
HostPath ResolveAsSpelled(std::string_view dos_path);

// The current drive and directory in DOS form, without a trailing backslash
// except for a root: the mapped drive with the longest matching host prefix,
// then the rest with backslashes, letter case as on disk ("C:\srv\bbs\lord").
std::string CurrentDosDirectory();

// The working directory when it lies on no mapped drive (C: mapped to a
// directory elsewhere), which the DOS form above can only show under C:
// though C: does not hold it: its host path, and the first letter from D:
// on that no setting maps (0 when every one is taken).
struct OffDriveDirectory {
  std::string host;
  char free_letter = 0;
};
std::optional<OffDriveDirectory> WorkingDirectoryOnNoDrive();

// The host directory of a drive letter, or empty when the drive is unmapped.
std::string DriveRoot(char drive_letter);

}  // namespace platform
