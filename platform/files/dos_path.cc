// DOS paths resolved onto the host file system.
//
// A DOS path is split into an optional drive, a base (the current directory,
// or the root of a drive) and components. The base is kept as a host root plus
// the components walked so far, so that ".." never leaves the drive's host
// directory. Each component is looked up by its exact spelling first (one
// stat), and only when that fails by a scan of the directory that ignores the
// case of ASCII letters; the first match in name order wins, so the choice
// among several case-variants does not depend on the host's directory order.
#include "platform/files/dos_path.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/ascii.h"
#include "platform/files/dir_cache.h"
#include "platform/files/dos_error.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string HostWorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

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

// The walk from a base through the components of a DOS path.
class PathWalk {
 public:
  // A walk from the working directory that needs to know where it lies only
  // when ".." climbs above it.
  PathWalk() : root_("."), relative_(true) {}
  PathWalk(std::string root, std::vector<std::string> components)
      : root_(std::move(root)), components_(std::move(components)) {}

  std::string Host() const {
    std::string host = root_;
    for (const std::string& component : components_) {
      if (host.empty() || host.back() != '/') host += '/';
      host += component;
    }
    return host;
  }

  // Climbs one level; false when that would leave the drive's root.
  bool Up() {
    if (components_.empty() && relative_) {
      CurrentPlace place = FindCurrentPlace();
      root_ = place.root;
      components_ = std::move(place.rest);
      relative_ = false;
    }
    if (components_.empty()) return false;
    components_.pop_back();
    return true;
  }

  void Down(std::string name) { components_.push_back(std::move(name)); }

 private:
  std::string root_;
  std::vector<std::string> components_;
  bool relative_ = false;
};

enum class Lookup { kFound, kMissing, kFailed };

// Finds name in the host directory dir: exact spelling, then a scan that
// ignores letter case. On kFound, spelling holds the name as on disk and st
// its status; on kFailed, error holds the DOS code.
// exact_missed: the exact spelling is known to be missing already.
Lookup FindInDirectory(const std::string& dir, std::string_view name, bool exact_missed,
                       std::string& spelling, struct stat& st, int& error) {
  std::string base = dir;
  if (base.empty() || base.back() != '/') base += '/';
  if (!exact_missed) {
    std::string exact = base;
    exact.append(name);
    if (::stat(exact.c_str(), &st) == 0) {
      spelling.assign(name);
      return Lookup::kFound;
    }
    if (errno != ENOENT) {
      error = errno == ENOTDIR ? kPathNotFound : DosErrorFromErrno(errno);
      return Lookup::kFailed;
    }
  }
  const VariantLookup variant = FindCaseVariant(dir, name);
  if (variant.error != 0) {
    errno = variant.error;
    error = errno == ENOENT || errno == ENOTDIR ? kPathNotFound : DosErrorFromErrno(errno);
    return Lookup::kFailed;
  }
  std::string best = variant.spelling.value_or(std::string());
  if (best.empty() || ::stat((base + best).c_str(), &st) != 0) return Lookup::kMissing;
  spelling = std::move(best);
  return Lookup::kFound;
}

// How the last component is looked up.
enum class Last { kExisting, kCreate, kAsSpelled, kCreateAfterMiss, kExistingAfterMiss };

HostPath Resolve(std::string_view dos_path, Last how) {
  const bool for_create = how != Last::kExisting && how != Last::kExistingAfterMiss;
  HostPath result;
  auto fail = [&result](int code) {
    result.host.clear();
    result.error = code;
    return result;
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
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    bool last = i + 1 == components.size();
    if (component == ".") continue;
    if (component == "..") {
      if (!walk.Up()) return fail(kPathNotFound);
      continue;
    }
    if (last && !trailing_separator && how == Last::kAsSpelled) {
      walk.Down(std::string(component));
      break;
    }
    std::string spelling;
    struct stat st {};
    int error = 0;
    const bool exact_missed =
        last && (how == Last::kCreateAfterMiss || how == Last::kExistingAfterMiss);
    Lookup found = FindInDirectory(walk.Host(), component, exact_missed, spelling, st, error);
    if (found == Lookup::kFailed) return fail(error);
    if (found == Lookup::kMissing) {
      if (!last) return fail(kPathNotFound);
      if (!for_create) return fail(kFileNotFound);
      spelling.assign(component);
    } else if ((!last || trailing_separator) && !S_ISDIR(st.st_mode)) {
      return fail(kPathNotFound);
    }
    walk.Down(std::move(spelling));
  }
  result.host = walk.Host();
  return result;
}

}  // namespace

HostPath ResolveExisting(std::string_view dos_path) { return Resolve(dos_path, Last::kExisting); }

HostPath ResolveForCreate(std::string_view dos_path) { return Resolve(dos_path, Last::kCreate); }

HostPath ResolveAsSpelled(std::string_view dos_path) { return Resolve(dos_path, Last::kAsSpelled); }

HostPath ResolveForCreateAfterMiss(std::string_view dos_path) {
  return Resolve(dos_path, Last::kCreateAfterMiss);
}

HostPath ResolveExistingAfterMiss(std::string_view dos_path) {
  return Resolve(dos_path, Last::kExistingAfterMiss);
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

int ChangeWorkingDirectory(std::string_view host_directory) {
  const std::string path(host_directory);
  if (::chdir(path.c_str()) == 0) return kNoError;
  return errno == EACCES || errno == EPERM ? kAccessDenied : kPathNotFound;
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
