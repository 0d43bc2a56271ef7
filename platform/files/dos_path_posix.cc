// DOS paths resolved onto a POSIX file system.
//
// A DOS path is split into an optional drive, a base (the current directory,
// or the root of a drive) and components. The base is kept as a host root plus
// the components walked so far, so that ".." never leaves the drive's host
// directory. The directories below the base are opened beneath it without
// following a link (all at once where the kernel can, else one at a time),
// each by its exact spelling first, and only when that fails by a scan of
// the directory that ignores the case of ASCII letters; the first match in
// name order wins, so the choice among several case-variants does not
// depend on the host's directory order. The last component is looked up the
// same way in the directory that was opened.
#include "platform/files/dos_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/files/ascii.h"
#include "platform/files/descriptor_posix.h"
#include "platform/files/dir_cache.h"
#include "platform/files/dos_error.h"
#include "platform/files/host_path.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A drive root as the host spells it without links, for comparing with the
// working directory (which getcwd reports without links).
std::string CanonicalRoot(const std::string& root) {
  char* real = ::realpath(root.c_str(), nullptr);
  if (!real) return root;
  std::string result(real);
  std::free(real);
  return result;
}

// Length of root when dir lies on it, else 0 (a root of "/" counts as 1).
std::size_t PrefixLength(const std::string& root, const std::string& dir) {
  if (root == "/") return 1;
  if (dir.compare(0, root.size(), root) != 0) return 0;
  if (dir.size() != root.size() && dir[root.size()] != '/') return 0;
  return root.size();
}

struct CurrentPlace {
  char drive = 'C';
  std::string root;               // host directory of the drive
  std::vector<std::string> rest;  // components of the working directory below it
  bool on_a_drive = true;         // false: shown under C: though C: lies elsewhere
};

CurrentPlace FindCurrentPlace() {
  CurrentPlace place;
  std::string cwd = HostWorkingDirectory();
  std::size_t best = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = DriveRoot(letter);
    if (root.empty()) continue;
    std::string canonical = CanonicalRoot(root);
    std::size_t length = PrefixLength(canonical, cwd);
    if (length > best) {
      best = length;
      place.drive = letter;
      place.root = root;
    }
  }
  std::string below;
  if (best == 0) {
    // The working directory lies on no mapped drive (C: mapped elsewhere):
    // show it under C: as the host spells it.
    place.drive = 'C';
    place.root = "/";
    place.on_a_drive = false;
    below = cwd;
  } else {
    below = best == 1 ? cwd : cwd.substr(best);
  }
  std::size_t start = 0;
  while (start < below.size()) {
    std::size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    if (end > start) place.rest.push_back(below.substr(start, end - start));
    start = end + 1;
  }
  return place;
}

// A drive's root, opened once (following the links of the sysop's own
// setting) and kept: every path of the drive is reached beneath it. -1 when
// it cannot be opened (asked again next time).
int RootDescriptor(const std::string& root) {
  static std::map<std::string, UniqueHandle> roots;
  if (const auto it = roots.find(root); it != roots.end()) return Fd(it->second);
  UniqueHandle fd = OwnFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return -1;
  return Fd(roots.emplace(root, std::move(fd)).first->second);
}

// Opens the directory at relative (components joined by '/', no "." or
// "..") beneath dir in one call, following no link on the way. Invalid,
// with errno, when it cannot (ENOSYS where the kernel lacks the call).
UniqueHandle OpenDirectoryBeneath(int dir, const std::string& relative) {
  static bool available = true;
  if (!available) {
    errno = ENOSYS;
    return UniqueHandle();
  }
  struct open_how how {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
  // EPERM: a system call filter refuses it.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) available = false;
  return OwnFd(static_cast<int>(fd));
}

// The directories opened beneath a drive's root, kept, so that a node that
// touches the same files again and again (its message file, their locks)
// does not open and close their directory for each. Before a kept handle is
// used, the path is looked at again (one look instead of an open and a
// close): when it names another directory now (the directory was replaced
// or moved), the directory is opened anew, so a file is never looked for in
// a directory that is no longer the one its path names. A handle still in
// use by what was located through it stays open until that is done with it.
constexpr std::size_t kKeptDirectories = 16;

struct KeptDirectory {
  int base = -1;
  std::string relative;
  std::shared_ptr<const UniqueHandle> fd;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<KeptDirectory>& Kept() {
  static std::vector<KeptDirectory> kept;
  return kept;
}

bool IsVouched(const KeptDirectory& kept) {
  return DirectoryIsVouchedFor(static_cast<std::uint64_t>(kept.device),
                               static_cast<std::uint64_t>(kept.inode));
}

// The kept handle of relative beneath base, still the directory the path
// names, or none.
std::shared_ptr<const UniqueHandle> KeptHandle(int base, const std::string& relative) {
  std::vector<KeptDirectory>& kept = Kept();
  const auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptDirectory& k) {
    return k.base == base && k.relative == relative;
  });
  if (it == kept.end()) return nullptr;
  if (IsVouched(*it)) return it->fd;
  struct stat st {};
  if (::fstatat(base, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == it->device &&
      st.st_ino == it->inode) {
    return it->fd;
  }
  kept.erase(it);
  return nullptr;
}

void Keep(int base, const std::string& relative, std::shared_ptr<const UniqueHandle> fd) {
  struct stat st {};
  if (::fstat(Fd(*fd), &st) != 0) return;
  std::vector<KeptDirectory>& kept = Kept();
  if (kept.size() >= kKeptDirectories) kept.erase(kept.begin());
  kept.push_back({base, relative, std::move(fd), st.st_dev, st.st_ino});
}

// One directory entry opened as a directory, never through a link (a link
// there fails with ENOTDIR).
UniqueHandle OpenDirectoryEntry(int dir, const std::string& name) {
  int fd;
  do {
    fd = ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return OwnFd(fd);
}

int DirectoryPartError(int host_errno) {
  return host_errno == ENOENT || host_errno == ENOTDIR || host_errno == ELOOP
             ? kPathNotFound
             : DosErrorFromErrno(host_errno);
}

// The walk from a base through the components of a DOS path. The base is the
// working directory or a drive's root; below it the walk holds the
// directories it has opened, by their spelling on disk, and the names still
// to open (pending), which are opened together when the walk needs the
// directory they lead to.
class PathWalk {
 public:
  // A walk from the working directory that needs to know where it lies only
  // when ".." climbs above it.
  PathWalk() : root_("."), relative_(true) {}
  PathWalk(std::string root, std::vector<std::string> components)
      : root_(std::move(root)), pending_(std::move(components)) {}

  std::string Host() const {
    std::string host = root_;
    auto add = [&host](const std::string& component) {
      if (host.empty() || host.back() != '/') host += '/';
      host += component;
    };
    for (const Opened& dir : opened_) add(dir.spelling);
    for (const std::string& component : pending_) add(component);
    return host;
  }

  // Climbs one level: 0, or the DOS code when the directory climbed out of
  // is not there, or when that would leave the drive's root.
  int Up() {
    if (opened_.empty() && pending_.empty() && relative_) {
      CurrentPlace place = FindCurrentPlace();
      root_ = place.root;
      pending_ = std::move(place.rest);
      relative_ = false;
    }
    if (int error = Open(); error != 0) return error;
    if (opened_.empty()) return kPathNotFound;
    opened_.pop_back();
    // Parts opened together with the one left have no descriptor of their
    // own: they are opened again, by their spelling on disk, when needed.
    while (!opened_.empty() && !opened_.back().fd) {
      pending_.insert(pending_.begin(), std::move(opened_.back().spelling));
      opened_.pop_back();
    }
    return 0;
  }

  void Down(std::string name) { pending_.push_back(std::move(name)); }

  // Opens the pending directories: 0, or the DOS code. Each is its exact
  // spelling, or else the case-variant on disk; none may be a link.
  int Open() {
    if (pending_.empty()) return 0;
    if (Dir() == -1) return kPathNotFound;  // the drive's root is not there
    std::string joined;
    for (const std::string& component : pending_) joined += (joined.empty() ? "" : "/") + component;
    // Kept only beneath a drive's root: the working directory may change.
    const int base = Dir();
    const bool keepable = base != AT_FDCWD;
    std::shared_ptr<const UniqueHandle> all = keepable ? KeptHandle(base, joined) : nullptr;
    if (!all) {
      if (UniqueHandle opened = OpenDirectoryBeneath(base, joined); opened.Valid()) {
        all = std::make_shared<const UniqueHandle>(std::move(opened));
        if (keepable) Keep(base, joined, all);
      }
    }
    if (all) {
      for (std::size_t i = 0; i + 1 < pending_.size(); ++i) {
        opened_.push_back({std::move(pending_[i]), nullptr});
      }
      opened_.push_back({std::move(pending_.back()), std::move(all)});
      pending_.clear();
      return 0;
    }
    // One part at a time: where the kernel cannot walk beneath a directory,
    // and to find the part that is missing as spelled, or may not be used.
    std::vector<std::string> names = std::move(pending_);
    pending_.clear();
    for (std::string& name : names) {
      UniqueHandle next = OpenDirectoryEntry(Dir(), name);
      if (!next.Valid() && errno == ENOENT) {
        const VariantLookup variant = FindCaseVariant(FdHandle(Dir()), Host(), name);
        if (variant.error != 0) return DirectoryPartError(variant.error);
        if (!variant.spelling) return kPathNotFound;
        name = *variant.spelling;
        next = OpenDirectoryEntry(Dir(), name);
      }
      if (!next.Valid()) return DirectoryPartError(errno);
      opened_.push_back({std::move(name), std::make_shared<const UniqueHandle>(std::move(next))});
    }
    return 0;
  }

  // The innermost open directory (after Open): a descriptor for the *at
  // calls, or -1 when the drive's root cannot be opened.
  int Dir() const {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) {
      if (it->fd) return Fd(*it->fd);
    }
    return root_ == "." && relative_ ? AT_FDCWD : RootDescriptor(root_);
  }

  // Hands over the innermost directory's descriptor when the walk opened it.
  std::shared_ptr<const UniqueHandle> TakeDir() {
    if (opened_.empty()) return nullptr;
    return std::move(opened_.back().fd);
  }

 private:
  struct Opened {
    std::string spelling;
    std::shared_ptr<const UniqueHandle>
        fd;  // none for a part opened together with the ones below it
  };
  std::string root_;
  std::vector<Opened> opened_;
  std::vector<std::string> pending_;
  bool relative_ = false;
};

enum class Lookup { kFound, kMissing, kFailed };

// Finds name in the walk's directory: exact spelling, then a scan that
// ignores letter case. On kFound, spelling holds the name as on disk; on
// kFailed, error holds the DOS code. The name itself is looked at as a
// link would lead (a link to nothing is missing); its use never follows it.
// exact_missed: the exact spelling is known to be missing already.
Lookup FindInDirectory(const PathWalk& walk, std::string_view name, bool exact_missed,
                       std::string& spelling, int& error) {
  const int dir = walk.Dir();
  struct stat st {};
  if (!exact_missed) {
    const std::string exact(name);
    if (::fstatat(dir, exact.c_str(), &st, 0) == 0) {
      spelling = exact;
      return Lookup::kFound;
    }
    if (errno != ENOENT) {
      error = errno == ENOTDIR ? kPathNotFound : DosErrorFromErrno(errno);
      return Lookup::kFailed;
    }
  }
  const VariantLookup variant = FindCaseVariant(FdHandle(dir), walk.Host(), name);
  if (variant.error != 0) {
    error = DirectoryPartError(variant.error);
    return Lookup::kFailed;
  }
  std::string best = variant.spelling.value_or(std::string());
  if (best.empty() || ::fstatat(dir, best.c_str(), &st, 0) != 0) return Lookup::kMissing;
  spelling = std::move(best);
  return Lookup::kFound;
}

// How the last component is looked up.
enum class Last { kExisting, kCreate, kAsSpelled, kCreateAfterMiss, kExistingAfterMiss };

Located Locate(std::string_view dos_path, Last how) {
  const bool for_create = how != Last::kExisting && how != Last::kExistingAfterMiss;
  Located result;
  auto fail = [&result](int code) {
    result.dir = Handle();
    result.owned_dir.reset();
    result.name.clear();
    result.host.clear();
    result.error = code;
    return std::move(result);
  };
  if (dos_path.empty() || dos_path.find('\0') != std::string_view::npos) {
    return fail(for_create ? kPathNotFound : kFileNotFound);
  }

  std::string_view rest = dos_path;
  char drive = 0;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = UpperAscii(rest[0]);
    if (letter < 'A' || letter > 'Z') return fail(kPathNotFound);
    drive = letter;
    rest.remove_prefix(2);
  }

  PathWalk walk;
  bool from_root = !rest.empty() && IsSeparator(rest.front());
  if (drive != 0 && DriveRoot(drive).empty()) return fail(kPathNotFound);
  if (from_root) {
    std::string root = drive != 0 ? DriveRoot(drive) : FindCurrentPlace().root;
    walk = PathWalk(std::move(root), {});
  } else if (drive != 0) {
    // "X:name": relative to the current directory when it lies on X:, else
    // to X:'s root.
    CurrentPlace place = FindCurrentPlace();
    if (place.drive == drive) {
      walk = PathWalk(place.root, std::move(place.rest));
    } else {
      walk = PathWalk(DriveRoot(drive), {});
    }
  }

  // Split into components; an empty last component (a trailing separator)
  // names the directory itself.
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) components.push_back(rest.substr(start, end - start));
    if (end == rest.size()) break;
    start = end + 1;
  }

  bool trailing_separator = !rest.empty() && IsSeparator(rest.back());
  std::string last_name = ".";  // the directory itself, unless a last component names an entry
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    bool last = i + 1 == components.size();
    if (component == ".") continue;
    if (component == "..") {
      if (int error = walk.Up(); error != 0) return fail(error);
      continue;
    }
    if (!last || trailing_separator) {
      walk.Down(std::string(component));
      continue;
    }
    if (int error = walk.Open(); error != 0) return fail(error);
    if (how == Last::kAsSpelled) {
      last_name.assign(component);
      break;
    }
    std::string spelling;
    int error = 0;
    const bool exact_missed = how == Last::kCreateAfterMiss || how == Last::kExistingAfterMiss;
    Lookup found = FindInDirectory(walk, component, exact_missed, spelling, error);
    if (found == Lookup::kFailed) return fail(error);
    if (found == Lookup::kMissing) {
      if (!for_create) return fail(kFileNotFound);
      spelling.assign(component);
    }
    last_name = std::move(spelling);
  }
  if (int error = walk.Open(); error != 0) return fail(error);
  result.host = walk.Host();
  result.dir = FdHandle(walk.Dir());
  if (!result.dir.Valid()) return fail(kPathNotFound);
  if (last_name != ".") {
    if (result.host.empty() || result.host.back() != '/') result.host += '/';
    result.host += last_name;
  }
  result.owned_dir = walk.TakeDir();
  result.name = std::move(last_name);
  return result;
}

}  // namespace

Located LocateExisting(std::string_view dos_path) { return Locate(dos_path, Last::kExisting); }
Located LocateForCreate(std::string_view dos_path) { return Locate(dos_path, Last::kCreate); }
Located LocateAsSpelled(std::string_view dos_path) { return Locate(dos_path, Last::kAsSpelled); }
Located LocateForCreateAfterMiss(std::string_view dos_path) {
  return Locate(dos_path, Last::kCreateAfterMiss);
}
Located LocateExistingAfterMiss(std::string_view dos_path) {
  return Locate(dos_path, Last::kExistingAfterMiss);
}

std::string DriveRoot(char drive_letter) {
  char letter = UpperAscii(drive_letter);
  if (letter < 'A' || letter > 'Z') return std::string();
  char variable[] = "QUORBAR_DRIVE_X";
  variable[sizeof variable - 2] = letter;
  const char* value = std::getenv(variable);
  if (value && *value) {
    std::string root(value);
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  return letter == 'C' ? std::string("/") : std::string();
}

std::string CurrentDosDirectory() {
  CurrentPlace place = FindCurrentPlace();
  std::string dos;
  dos += place.drive;
  dos += ":\\";
  for (std::size_t i = 0; i < place.rest.size(); ++i) {
    if (i > 0) dos += '\\';
    dos += place.rest[i];
  }
  return dos;
}

std::optional<OffDriveDirectory> WorkingDirectoryOnNoDrive() {
  if (FindCurrentPlace().on_a_drive) return std::nullopt;
  OffDriveDirectory off;
  off.host = HostWorkingDirectory();
  for (char letter = 'D'; letter <= 'Z' && off.free_letter == 0; ++letter) {
    if (DriveRoot(letter).empty()) off.free_letter = letter;
  }
  return off;
}

}  // namespace platform
